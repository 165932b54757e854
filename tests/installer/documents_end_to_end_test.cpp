// A Russian licence packed by the tool and shown by the real installer under
// a private Xvfb, read back from the window's pixels: every comma after a
// Cyrillic letter is drawn, and a paragraph longer than the file reader's
// buffer wraps at its blanks only.
#include <fstream>
#include <sstream>

#include "installer_driver.h"

namespace {

using namespace installer_driver;

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The sample's description with the Russian licence for its first language,
// its skin and other documents taken from the sample's folder (its files are
// linked beside the description).
std::string licence_description()
{
    std::ifstream stream(sample_folder() + "/sample.xml");
    std::stringstream whole;
    whole << stream.rdbuf();
    std::string text = whole.str();
    if (text.find("<LICENCE path=\"docs\" filename=\"licence_en.txt\"/>") == std::string::npos)
        return "";
    text = replaced(text, "<LICENCE path=\"docs\" filename=\"licence_en.txt\"/>",
                    "<LICENCE path=\"" + std::string(MARN_TEST_DATA) + "/installer\" filename=\"licence_ru.txt\"/>");
    text = replaced(text, "app_string=\"marn-sample\"", "app_string=\"marn-licence\"");
    text = replaced(text, "<SKIN path=\"$HERE/skin\"/>", "<SKIN path=\"" + sample_folder() + "/skin\"/>");
    for (size_t at = text.find("path=\"docs\""); at != std::string::npos; at = text.find("path=\"docs\"", at))
        text.replace(at, std::strlen("path=\"docs\""), "path=\"" + sample_folder() + "/docs\"");
    return text;
}

constexpr int window_width = 800;
constexpr uint32_t text_window_paper = 0x181D24;   // the sample skin's text window

// A rectangle of the window's pixels.
struct AREA
{
    int left = 0, top = 0, right = -1, bottom = -1;   // inclusive
};

// The ink of a text window: every pixel that is not its paper.
class INK
{
public:
    INK(const std::vector<uint32_t>& window_pixels, const AREA& area) : pixels(window_pixels), inner(area) {}

    bool at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y) * window_width + static_cast<size_t>(x)] != text_window_paper;
    }
    bool in_row(int y) const
    {
        for (int x = inner.left; x <= inner.right; ++x)
            if (at(x, y))
                return true;
        return false;
    }
    bool in_column(int x, const AREA& band) const
    {
        for (int y = band.top; y <= band.bottom; ++y)
            if (at(x, y))
                return true;
        return false;
    }

    // The rows of text: runs of pixel rows holding ink.
    std::vector<AREA> bands() const
    {
        std::vector<AREA> found;
        for (int y = inner.top; y <= inner.bottom; ++y) {
            if (!in_row(y))
                continue;
            AREA band{inner.left, y, inner.right, y};
            while (band.bottom + 1 <= inner.bottom && in_row(band.bottom + 1))
                ++band.bottom;
            found.push_back(band);
            y = band.bottom;
        }
        return found;
    }

    // The rightmost column of a band that holds ink; -1 when none does.
    int right_edge(const AREA& band) const
    {
        for (int x = band.right; x >= band.left; --x)
            if (in_column(x, band))
                return x;
        return -1;
    }

    // The words of a band: runs of inked columns, apart where at least gap
    // columns hold no ink; each as its pixels from its first to its last column.
    std::vector<std::vector<uint32_t>> words(const AREA& band, int gap) const
    {
        std::vector<std::vector<uint32_t>> found;
        int x = band.left;
        while (x <= band.right) {
            if (!in_column(x, band)) {
                ++x;
                continue;
            }
            int end = x;   // the last inked column of the word
            for (int blank = 0, k = x + 1; k <= band.right && blank < gap; ++k) {
                if (in_column(k, band)) {
                    end = k;
                    blank = 0;
                } else {
                    ++blank;
                }
            }
            std::vector<uint32_t> word;
            for (int y = band.top; y <= band.bottom; ++y)
                for (int k = x; k <= end; ++k)
                    word.push_back(pixels[static_cast<size_t>(y) * window_width + static_cast<size_t>(k)]);
            found.push_back(word);
            x = end + 1;
        }
        return found;
    }

private:
    const std::vector<uint32_t>& pixels;
    AREA inner;
};

// The largest rectangle of the text window's paper: its bounding box within
// the dialog, less a margin for its frame.
AREA text_window_area(const std::vector<uint32_t>& window_pixels, int dialog_x, int dialog_y)
{
    AREA area{window_width, 600, -1, -1};
    for (int y = dialog_y; y < dialog_y + 440; ++y)
        for (int x = dialog_x; x < dialog_x + 600; ++x)
            if (window_pixels[static_cast<size_t>(y) * window_width + static_cast<size_t>(x)] == text_window_paper) {
                area.left = std::min(area.left, x);
                area.right = std::max(area.right, x);
                area.top = std::min(area.top, y);
                area.bottom = std::max(area.bottom, y);
            }
    area.left += 3;
    area.top += 3;
    area.right -= 3;
    area.bottom -= 3;
    return area;
}

class DOCUMENTS_END_TO_END_TEST : public INSTALLER_DRIVER_TEST
{
};

TEST_F(DOCUMENTS_END_TO_END_TEST, RussianLicenceShowsEveryCommaAndWrapsAtBlanks)
{
    if (run_program({"sh", sample_folder() + "/link_fonts.sh", tree.sub("fonts")}, tree.sub("pack.log")) != 0)
        GTEST_SKIP() << "fonts-dejavu-core is missing: " << tree.read_file("pack.log");
    const std::string description = licence_description();
    ASSERT_FALSE(description.empty());
    tree.write_file("licence.xml", description);
    // The sample's files beside the description, as its own description has them.
    ASSERT_EQ(0, symlink((sample_folder() + "/files").c_str(), tree.sub("files").c_str()));
    ASSERT_EQ(0, run_program({pack_program(), "-i", installer_program(), "-f", tree.sub("fonts"),
                              tree.sub("licence.xml"), tree.sub("licence-setup")},
                             tree.sub("pack.log")))
        << tree.read_file("pack.log");
    chmod(tree.sub("licence-setup").c_str(), 0755);
    hand_over_home();
    start_installer(tree.sub("licence-setup"));
    click_to_next_page(language_x, language_y, "language");

    const std::vector<uint32_t> shown = settled_window();
    ASSERT_FALSE(shown.empty()) << "the licence page never held still";
    const AREA area = text_window_area(shown, dialog_x, dialog_y);
    ASSERT_GT(area.right - area.left, 300) << "no text window of the sample's colour";
    const INK ink(shown, area);
    const std::vector<AREA> bands = ink.bands();
    // The title, four lines of letters and marks, then the paragraph's rows.
    ASSERT_GE(bands.size(), 5u + 3u);

    // "ж, ж, ж" is wider than "ж ж ж" by two commas, as "a, a, a" is wider
    // than "a a a".
    const int cyrillic_commas = ink.right_edge(bands[1]) - ink.right_edge(bands[2]);
    const int latin_commas = ink.right_edge(bands[3]) - ink.right_edge(bands[4]);
    EXPECT_GT(latin_commas, 0);
    EXPECT_EQ(latin_commas, cyrillic_commas) << "commas after Cyrillic letters are missing";

    // The paragraph is one word 45 times: each of its rows holds whole words,
    // all drawn alike, and all 45 are there.
    const std::vector<std::vector<uint32_t>> first_row = ink.words(bands[5], 4);
    ASSERT_FALSE(first_row.empty());
    size_t words = 0;
    for (size_t b = 5; b < bands.size(); ++b) {
        SCOPED_TRACE("paragraph row " + std::to_string(b - 5));
        EXPECT_EQ(bands[5].bottom - bands[5].top, bands[b].bottom - bands[b].top);
        for (const std::vector<uint32_t>& word : ink.words(bands[b], 4)) {
            EXPECT_EQ(first_row[0], word) << "a row breaks inside a word";
            ++words;
        }
    }
    EXPECT_EQ(45u, words);
}

} // namespace
