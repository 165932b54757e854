#pragma once
// The packing tool's reading of an installation description: an XML file in
// the form of "patch.xml" with the additions listed in the README (shortcuts,
// packed names, uninstallers, settings value, time threshold, counted document
// lines, background image, progress skin, the \xHH escape in texts). Every
// fault is reported with the item and the line; nothing is half-accepted.
#include <memory>
#include <string>
#include <vector>
#include "core/types.h"

class DATABASE;

// One package member and the file it comes from.
struct PACK_MEMBER
{
    std::string name;
    std::string source;   // absolute path
};

struct PACK_PROGRESS_SKIN
{
    bool present = false;
    std::string image;    // absolute path of the window's picture (PNG)
    std::string title;    // empty: no window of its own
    INT_S16 bar_x = 0, bar_y = 0, bar_width = 0, bar_height = 0;
};

class PACK_DESCRIPTION
{
public:
    PACK_DESCRIPTION();
    ~PACK_DESCRIPTION();
    PACK_DESCRIPTION(const PACK_DESCRIPTION&) = delete;
    PACK_DESCRIPTION& operator=(const PACK_DESCRIPTION&) = delete;

    // Reads the description into database (cleared first) and members. False
    // with error "<file>:<line>: <item>: <what>" on the first fault.
    [[nodiscard]] bool load(const char* xml_path, DATABASE* database);

    std::vector<PACK_MEMBER> members;   // packed files, then the documents
    PACK_PROGRESS_SKIN skin;
    std::string background_image;       // absolute path, empty for none
    INT_S32 skin_line = 0;              // of the SKIN element, 0 without one
    std::string error;
    // What packs but may disappoint ("<file>:<line>: <item>: <what>"): texts a
    // language lacks, sizes left to their defaults, duplicate file entries.
    std::vector<std::string> warnings;

    struct STATE;

private:
    std::unique_ptr<STATE> state;
};

// Undoes the text escape: "\xHH" gives the byte HH (not 0), "\\" a backslash.
// False for any other backslash sequence.
[[nodiscard]] bool unescape_text(const std::string& text, std::string* out);
