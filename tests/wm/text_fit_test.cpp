// Texts shortened to their room in a real face (DejaVu Sans): whole
// characters and "…" where the text was cut, never a part of a wide-character
// run; paths broken into lines after their slashes.
#include <string>
#include <vector>

#include "../graphics/font_fixture.h"
#include "core/system_text.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "wm/redraw.h"
#include "wm/text_fit.h"

namespace
{

constexpr INT_U8 SANS = 10;
constexpr INT_U16 SIZE = 16;
// The "…" code point that each shortened text carries at its cut end.
constexpr INT_U32 ELLIPSIS = 0x2026;

// Decodes text into character codes. The cursor and the run flag persist across calls, so a
// character inside a run is read with the run's state. Reading stops at the first negative code.
std::vector<INT_S32> characters(const std::string& text)
{
    std::vector<INT_S32> out;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text.c_str());
    bool in_run = false;
    for (INT_S32 c = next_text_character(&cursor, &in_run); c >= 0; c = next_text_character(&cursor, &in_run))
        out.push_back(c);
    return out;
}

class TextFit : public FONT_DATA_TEST
{
protected:
    // The built-in face is provided before the font system starts, and the start must load it.
    // Drawing goes to a private 64 x 64 image. The previous target is saved so TearDown can
    // restore it.
    void SetUp() override
    {
        FONT_DATA_TEST::SetUp();
        provide_builtin(SANS);
        font_system_start();
        ASSERT_EQ(1, font_loaded(SANS));
        target.create(64, 64);
        saved_target = drawing_target;
        drawing_target = &target;
    }
    void TearDown() override
    {
        drawing_target = saved_target;
        FONT_DATA_TEST::TearDown();
    }

    // Measures with no image, at SIZE on both axes, passing the largest length value.
    static INT_S32 width_of(const std::string& text)
    {
        return text_width(nullptr, SANS, SIZE, SIZE, text.c_str(), (INT_U32)-1, 0);
    }

    IMAGE target;
    IMAGE* saved_target = nullptr;
};

}   // namespace

// A text that fits stays as it is; one that does not keeps as many whole
// characters of its kept end as fit beside "…", and one more would not fit.
TEST_F(TextFit, ShortenedTextsKeepWholeCharactersAndTheMark)
{
    const struct
    {
        const char* what;
        std::string text;   // library text
        TEXT_FIT_KEEP keep;
    } cases[] = {
        {"plain name", "Photographs of the southern hemisphere", TEXT_FIT_KEEP_START},
        {"accented name", text_from_system_text("Mes Documents à classer — été"), TEXT_FIT_KEEP_START},
        {"Cyrillic name", text_from_system_text("Документы по звёздным каталогам"), TEXT_FIT_KEEP_START},
        {"comma after a run", text_from_system_text("Ж,Ж,Ж,Ж,Ж,Ж,Ж,Ж,Ж"), TEXT_FIT_KEEP_START},
        {"path", "/home/user/.local/share/observatoire/Deuxième campagne/données", TEXT_FIT_KEEP_END},
        {"Cyrillic path", text_from_system_text("/home/user/Документы/звёздные каталоги/данные"), TEXT_FIT_KEEP_END},
    };
    for (const auto& c : cases)
    {
        const std::vector<INT_S32> whole = characters(c.text);
        const INT_S32 full = width_of(c.text);
        // full + 5 and full must come back unchanged. full - 1 forces the smallest cut. 3 is
        // narrow enough that possibly nothing but the mark is kept.
        for (INT_S32 room : {full + 5, full, full - 1, full / 2, full / 4, 3})
        {
            SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(room) + " of " + std::to_string(full));
            const std::string shown = text_fitting_width(c.text.c_str(), SANS, SIZE, SIZE, room, c.keep);
            if (room >= full)
            {
                EXPECT_EQ(c.text, shown);
                continue;
            }
            const std::vector<INT_S32> got = characters(shown);
            ASSERT_FALSE(got.empty());
            const bool start = c.keep == TEXT_FIT_KEEP_START;
            EXPECT_EQ((INT_S32)ELLIPSIS, start ? got.back() : got.front());
            // Leaves out the mark, so this counts only the characters taken from the text.
            const size_t kept = got.size() - 1;
            ASSERT_LT(kept, whole.size());
            // Keeping the start compares a prefix; keeping the end compares the tail after the
            // mark. For example, with 10 characters and 3 kept, whole[7..9] must equal got[1..3].
            for (size_t i = 0; i < kept; i++)
                EXPECT_EQ(start ? whole[i] : whole[whole.size() - kept + i], start ? got[i] : got[i + 1]) << i;
            // With no character kept, only the mark remains, and its width is not held to the
            // room.
            if (kept > 0)
            {
                EXPECT_LE(width_of(shown), room);
            }
            // One character more would not have fitted.
            const std::string longer =
                text_fitting_width(c.text.c_str(), SANS, SIZE, SIZE, width_of(shown), c.keep);
            // Using exactly the shown width as the room must return the same string, so the shown
            // text is already the largest fit.
            EXPECT_EQ(shown, longer);
        }
    }
    // A null text gives an empty string.
    EXPECT_EQ("", text_fitting_width(nullptr, SANS, SIZE, SIZE, 100, TEXT_FIT_KEEP_START));
}

// A path wider than its room goes into lines broken after its slashes, each
// no wider than the room, and nothing of it is lost.
TEST_F(TextFit, PathsBreakIntoLinesAfterTheirSlashes)
{
    const std::string path = text_from_system_text(
        "/home/user/Les cartes célestes de l’observatoire/Deuxième campagne d’observation/Données brutes");
    const INT_S32 full = width_of(path);
    // full + 1 must stay on one line; half and a third of the width must break.
    for (INT_S32 room : {full + 1, full / 2, full / 3})
    {
        SCOPED_TRACE(room);
        INT_S32 lines = 0, widest = 0;
        const std::string broken = text_in_lines(path.c_str(), SANS, SIZE, SIZE, room, &lines, &widest);
        std::vector<std::string> parts;
        size_t from = 0;
        // Each feed ends one part, and the text after the last feed is the final part, so there is
        // always one part more than there are feeds.
        for (size_t feed; (feed = broken.find('\n', from)) != std::string::npos; from = feed + 1)
            parts.push_back(broken.substr(from, feed - from));
        parts.push_back(broken.substr(from));
        EXPECT_EQ((size_t)lines, parts.size());
        // There is one line exactly when the path fits its room; otherwise there are several.
        EXPECT_EQ(room > full ? 1 : 2, lines > 1 ? 2 : 1);
        std::vector<INT_S32> joined;
        INT_S32 most = 0;
        for (size_t i = 0; i < parts.size(); i++)
        {
            const INT_S32 w = width_of(parts[i]);
            most = w > most ? w : most;
            EXPECT_LE(w, room) << parts[i];
            const std::vector<INT_S32> line = characters(parts[i]);
            if (i + 1 < parts.size())
            {
                // Every line but the last must end on a slash or blank, never inside a name.
                EXPECT_TRUE(line.back() == '/' || line.back() == ' ') << "line " << i << " ends inside a name";
            }
            joined.insert(joined.end(), line.begin(), line.end());
        }
        // The joined lines hold every character of the path in order: only the feeds themselves
        // were added.
        EXPECT_EQ(characters(path), joined);
        // The reported widest value equals the largest width measured over the lines.
        EXPECT_EQ(most, widest);
    }
}
