// The page sequence over languages, installations, pack mode and documents.
#include <gtest/gtest.h>

#include <string>

#include "core/package.h"
#include "database.h"
#include "folder_helpers.h"
#include "test_support.h"

namespace {

enum : int
{
    LICENCE = 1,
    NOTES = 2,
    README = 4,
};

struct PAGE_CASE
{
    int languages;
    int installs;
    int pack;
    int documents;     // LICENCE | NOTES | README for language 0; -1: no package at all
    INT_U32 page;
    INT_U32 next;
    INT_U32 previous;
};

// A database with the counts (empty records) and, unless documents is -1, a
// real package whose members are the documents of language 0.
class PAGE_FIXTURE
{
public:
    PAGE_FIXTURE(const TEMP_TREE& tree, const PAGE_CASE& c, int index)
    {
        db.language_sz = (INT_U16)c.languages;
        db.languages = c.languages > 0 ? new LANGUAGE_RECORD[c.languages]() : nullptr;
        db.install_sz = (INT_U16)c.installs;
        db.installations = c.installs > 0 ? new INSTALLATION_RECORD[c.installs]() : nullptr;
        db.pack_mode = (INT_U8)c.pack;
        db.page = c.page;
        if (c.documents < 0)
            return;
        FOLDER folder = existing_folder_at(tree.path());
        tree.write_file("member.txt", "text\n");
        const std::string name = "case" + std::to_string(index) + ".pkg";
        db.package = new PACKAGE(folder, name.c_str(), true, -1, true, false);
        // Members of another language never count.
        add(folder, "licence-1");
        if (c.documents & LICENCE)
            add(folder, "licence-0");
        if (c.documents & NOTES)
            add(folder, "release_notes-0");
        if (c.documents & README)
            add(folder, "readme-0");
    }

    DATABASE db;

private:
    void add(const FOLDER& folder, const char* member)
    {
        EXPECT_TRUE(package_add_file(db.package, folder, "member.txt", member)) << member;
    }
};

} // namespace

TEST(DatabasePages, NextAndPreviousFollowTheDatabase)
{
    const PAGE_CASE cases[] = {
        // one language, one installation, no documents
        {1, 1, 0, 0, 2, 7, 2},
        {1, 1, 0, 0, 7, 8, 2},
        {1, 1, 0, 0, 8, 10, 7},
        {1, 1, 0, 0, 10, 10, 8},
        {1, 1, 0, 0, 0, 1, 0},
        {1, 1, 0, 0, 1, 10, 1},
        {1, 1, 0, 0, 3, 7, 2},
        {1, 1, 0, 0, 6, 7, 2},
        {1, 1, 0, 0, 9, 10, 8},
        {1, 1, 0, 0, 11, 2, 2},
        {1, 1, 0, 0, 0xFFFFFFFFu, 2, 2},
        // two languages: the language page first, whatever the documents
        {2, 1, 0, LICENCE | NOTES, 2, 3, 2},
        {2, 1, 0, LICENCE, 3, 4, 2},
        {2, 1, 0, LICENCE, 4, 7, 3},
        {2, 2, 0, 0, 4, 6, 3},
        {2, 1, 0, 0, 5, 7, 3},
        {2, 1, 0, 0, 7, 8, 3},
        // licence and release notes
        {1, 1, 0, LICENCE | NOTES, 2, 4, 2},
        {1, 1, 0, LICENCE | NOTES, 4, 5, 2},
        {1, 1, 0, LICENCE | NOTES, 5, 7, 4},
        {1, 2, 0, LICENCE | NOTES, 5, 6, 4},
        {1, 2, 0, LICENCE | NOTES, 6, 7, 5},
        {1, 1, 0, LICENCE | NOTES, 7, 8, 5},
        {1, 1, 0, NOTES, 2, 5, 2},
        {1, 1, 0, NOTES, 5, 7, 2},
        {1, 1, 0, LICENCE, 6, 7, 4},
        {1, 1, 0, LICENCE, 7, 8, 4},
        {1, 2, 0, LICENCE, 7, 8, 6},
        {1, 2, 0, 0, 2, 6, 2},
        {1, 2, 0, 0, 6, 7, 2},
        // pack mode
        {1, 1, 1, LICENCE, 2, 0, 2},
        {2, 1, 1, LICENCE, 2, 3, 2},
        {2, 1, 1, LICENCE, 3, 0, 2},
        {1, 1, 1, 0, 0, 1, 0},
        {1, 1, 1, 0, 1, 10, 1},
        // readme only
        {1, 1, 0, README, 8, 9, 7},
        {1, 1, 0, README, 9, 10, 8},
        {1, 1, 0, README, 10, 10, 9},
        // no package: every document absent
        {1, 1, 0, -1, 4, 7, 2},
        {1, 2, 0, -1, 4, 6, 2},
        {1, 1, 0, -1, 10, 10, 8},
        {1, 1, 0, -1, 2, 7, 2},
        // no languages or installations at all
        {0, 0, 0, -1, 2, 7, 2},
    };
    TEMP_TREE tree;
    int index = 0;
    for (const PAGE_CASE& c : cases) {
        PAGE_FIXTURE fixture(tree, c, index++);
        const std::string label = "languages " + std::to_string(c.languages) + ", installs " +
                                  std::to_string(c.installs) + ", pack " + std::to_string(c.pack) +
                                  ", documents " + std::to_string(c.documents) + ", page " +
                                  std::to_string((long long)c.page);
        EXPECT_EQ(fixture.db.next_page(), c.next) << label;
        EXPECT_EQ(fixture.db.previous_page(), c.previous) << label;
        EXPECT_EQ(fixture.db.page, c.page) << label;   // both only answer
    }
}
