// The page sequence: which page follows or precedes the current one.
#include "database.h"

namespace {

// With fewer than two installations there is nothing to choose, so page 6 is skipped: install_sz 1
// gives 7, install_sz 3 gives 6.
INT_U32 type_or_options_page(const DATABASE& db) { return db.install_sz < 2 ? 7 : 6; }
// The page before the documents is 3 only when two or more languages exist, otherwise 2.
INT_U32 start_page(const DATABASE& db) { return db.language_sz < 2 ? 2 : 3; }

// The first page after the language choice (pages 2 and 3 share it).
INT_U32 first_document_page(const DATABASE& db)
{
    // Pack mode bypasses the document and choice pages and goes to page 0.
    if (db.pack_mode)
        return 0;
    if (db.document_present("licence"))
        return 4;
    if (db.document_present("release_notes"))
        return 5;
    return type_or_options_page(db);
}

} // namespace

// Page 10 leads to itself, so it is the last page, and any page above 10 restarts at 2. For
// example, page 4 with no release notes and one installation gives 7.
INT_U32 DATABASE::next_page() const
{
    switch (page) {
    case 0:
        return 1;
    case 1:
        return 10;
    case 2:
        return language_sz > 1 ? 3 : first_document_page(*this);
    case 3:
        return first_document_page(*this);
    case 4:
        return document_present("release_notes") ? 5 : type_or_options_page(*this);
    case 5:
        return type_or_options_page(*this);
    case 6:
        return 7;
    case 7:
        return 8;
    case 8:
        return document_present("readme") ? 9 : 10;
    case 9:
    case 10:
        return 10;
    default:
        return 2;
    }
}

// Mirrors next_page and skips the same absent pages; pages 0 to 2 return themselves. For example,
// page 7 with one installation, no release notes and a licence gives 4.
INT_U32 DATABASE::previous_page() const
{
    switch (page) {
    case 0:
    case 1:
    case 2:
        return page;
    case 3:
        return 2;
    case 4:
        return start_page(*this);
    case 5:
        return document_present("licence") ? 4 : start_page(*this);
    case 6:
        if (document_present("release_notes"))
            return 5;
        return document_present("licence") ? 4 : start_page(*this);
    case 7:
        if (install_sz > 1)
            return 6;
        if (document_present("release_notes"))
            return 5;
        return document_present("licence") ? 4 : start_page(*this);
    case 8:
        return 7;
    case 9:
        return 8;
    case 10:
        return document_present("readme") ? 9 : 8;
    default:
        return 2;
    }
}
