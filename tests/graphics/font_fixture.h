#pragma once
// A "$FONTDATA" for tests: a temporary tree whose application folder holds
// data/fonts with free stand-in faces (DejaVu from fonts-dejavu-core, Linux
// Libertine and Biolinum from fonts-linuxlibertine) linked under the built-in
// table's file names. The base override points "$APP" into the tree, so the
// resource search finds that folder.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "core/folder.h"
#include "graphics/font.h"
#include "test_support.h"

#define DEJAVU_FOLDER "/usr/share/fonts/truetype/dejavu/"
#define LIBERTINE_FOLDER "/usr/share/fonts/opentype/linux-libertine/"

// Stand-in face for each row of the built-in table. Slot 10 (the image default)
// and 9 are DejaVu Sans, the face the measuring and drawing tests know.
inline const char* stand_in_font(int row)
{
    static const char* const faces[23] = {
        DEJAVU_FOLDER "DejaVuSerif-Bold.ttf",     LIBERTINE_FOLDER "LinBiolinum_RI.otf",
        LIBERTINE_FOLDER "LinLibertine_RZI.otf",  DEJAVU_FOLDER "DejaVuSerif.ttf",
        LIBERTINE_FOLDER "LinLibertine_DR.otf",   DEJAVU_FOLDER "DejaVuSansMono-Bold.ttf",
        LIBERTINE_FOLDER "LinBiolinum_R.otf",     DEJAVU_FOLDER "DejaVuSans-Bold.ttf",
        DEJAVU_FOLDER "DejaVuSans-Bold.ttf",      DEJAVU_FOLDER "DejaVuSans.ttf",
        DEJAVU_FOLDER "DejaVuSans.ttf",           DEJAVU_FOLDER "DejaVuSerif-Bold.ttf",
        LIBERTINE_FOLDER "LinLibertine_RI.otf",   LIBERTINE_FOLDER "LinBiolinum_RB.otf",
        LIBERTINE_FOLDER "LinLibertine_RZ.otf",   LIBERTINE_FOLDER "LinLibertine_M.otf",
        DEJAVU_FOLDER "DejaVuSansMono.ttf",       DEJAVU_FOLDER "DejaVuSansMono-Bold.ttf",
        DEJAVU_FOLDER "DejaVuSansMono.ttf",       LIBERTINE_FOLDER "LinLibertine_RB.otf",
        LIBERTINE_FOLDER "LinLibertine_RBI.otf",  LIBERTINE_FOLDER "LinLibertine_RI.otf",
        LIBERTINE_FOLDER "LinLibertine_R.otf",
    };
    return faces[row];
}

inline const char* const DEJAVU_SANS = DEJAVU_FOLDER "DejaVuSans.ttf";

class FONT_DATA_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    std::string fonts;   // the folder "$FONTDATA" resolves to

    void SetUp() override
    {
        for (int row = 0; row < 23; row++)
            ASSERT_EQ(0, access(stand_in_font(row), R_OK))
                << stand_in_font(row) << " is missing: install fonts-dejavu-core and fonts-linuxlibertine";
        tree.make_folder("app/data/fonts");
        fonts = tree.sub("app/data/fonts");
        FOLDER base;
        snprintf(base.path, sizeof base.path, "%s", tree.sub("app").c_str());
        set_base_path(&base, "");
    }

    void TearDown() override
    {
        font_system_shutdown();
        clear_base_path();
    }

    // Links the stand-in of a row (or any face) into "$FONTDATA" under a name.
    void provide(const std::string& name, const char* face) const
    {
        ASSERT_EQ(0, symlink(face, (fonts + "/" + name).c_str())) << name;
    }
    void provide_builtin(int row) const { provide(builtin_font_file_name((INT_U8)row), stand_in_font(row)); }
    void provide_all_builtin() const
    {
        for (int row = 0; row < 23; row++)
            provide_builtin(row);
    }
};
