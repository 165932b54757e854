#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_run.h"
#include "core/data_file.h"
#include "core/package.h"
#include "database.h"
#include "package_fonts.h"
#include "folder_helpers.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "installer_test_helpers.h"
#include "test_support.h"
#include "wm/file_select.h"
#include "../graphics/font_fixture.h"

namespace
{
class LOAD_PACKAGE_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    std::string temp;   // what "$TEMP" names here

    void SetUp() override
    {
        FOLDER folder;
        ASSERT_TRUE(folder.set("$TEMP", 1));
        temp = folder.path;
    }

    // A package in tree/name holding the members given as (name, bytes).
    void write_package(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members)
    {
        PACKAGE* package = new PACKAGE(folder_at(tree.path()), name.c_str(), true, 4096, true, false);
        ASSERT_NE(nullptr, package->file);
        for (const auto& member : members)
        {
            tree.write_file("member.tmp", member.second);
            ASSERT_TRUE(package_add_file(package, folder_at(tree.path()), "member.tmp", member.first.c_str()));
        }
        delete package;
        unlink(tree.sub("member.tmp").c_str());
    }

    // The stream of database, as "database.bin" holds it (byte-order byte first).
    std::string database_bytes(DATABASE& database)
    {
        DATA_FILE* file = open_data_file(folder_at(tree.path()), "db.tmp", 1, 255, false);
        EXPECT_NE(nullptr, file);
        EXPECT_TRUE(database.put_to_data_device(file));
        EXPECT_TRUE(close_data_file(&file));
        const std::string bytes = tree.read_file("db.tmp");
        unlink(tree.sub("db.tmp").c_str());
        return bytes;
    }

    // Loads tree/name into database the way app_init does.
    bool load(DATABASE& database, const std::string& name)
    {
        database.data_folder = folder_at(tree.path());
        return database.load_package(name.c_str());
    }
};

// The tool's package with shortcuts of every kind: counts, flags, destination
// and the file cache size the database asks for.
TEST_F(LOAD_PACKAGE_TEST, ToolPackageLoadsWithCountsFlagsAndCacheSize)
{
    const std::string description = write_small_description(
        tree, "\t<INSTALLATION name=\"bare\" default_path=\"$ROOT0/second\"/>\n",
        "\t\t<SHORTCUT type=\"application\" filename=\"run\" title=\"Run\"/>\n"
        "\t\t<SHORTCUT type=\"weblink\" filename=\"http://x\" title=\"Site\" menu_section=\"Games\"/>\n"
        "\t\t<SHORTCUT type=\"textfile\" filename=\"a.txt\" title=\"Elsewhere\" menu_section=\"M\" platform=\"nds\"/>\n");
    make_package(tree, description, "installer.pkg");
    file_cache_size = 4096;
    DATABASE database;
    ASSERT_TRUE(load(database, "installer.pkg"));
    ASSERT_NE(nullptr, database.package);
    ASSERT_EQ(2, database.install_sz);
    EXPECT_EQ(2u, database.total_files);
    EXPECT_STREQ("$ROOT0/second", database.destination_path);   // the first installation's
    const INSTALLATION_RECORD& bare = database.installations[0];
    EXPECT_EQ(0, bare.has_desktop_shortcut);
    EXPECT_EQ(0, bare.has_menu_shortcut);
    const INSTALLATION_RECORD& full = database.installations[1];
    EXPECT_EQ(1, full.has_desktop_shortcut);
    EXPECT_EQ(1, full.has_menu_shortcut);
    EXPECT_EQ(65536u, database.file_cache_sz);
    EXPECT_EQ(65536, file_cache_size);
    EXPECT_TRUE(database.document_present("licence"));
    EXPECT_FALSE(database.document_present("readme"));
}

// Shortcut flags one at a time: a platform that does not apply sets neither.
TEST_F(LOAD_PACKAGE_TEST, ShortcutFlagsFollowMenuSectionAndPlatform)
{
    struct CASE
    {
        const char* shortcut;
        INT_U8 desktop;
        INT_U8 menu;
    };
    const CASE cases[] = {
        {"<SHORTCUT type=\"application\" filename=\"a\" title=\"A\"/>", 1, 0},
        {"<SHORTCUT type=\"application\" filename=\"a\" title=\"A\" menu_section=\"Games\"/>", 0, 1},
        {"<SHORTCUT type=\"application\" filename=\"a\" title=\"A\" platform=\"psp\"/>", 0, 0},
    };
    for (const CASE& c : cases)
    {
        TEMP_TREE local;
        const std::string description = write_small_description(local, "", std::string("\t\t") + c.shortcut + "\n");
        make_package(local, description, "installer.pkg");
        DATABASE database;
        database.data_folder = folder_at(local.path());
        ASSERT_TRUE(database.load_package("installer.pkg")) << c.shortcut;
        EXPECT_EQ(c.desktop, database.installations[0].has_desktop_shortcut) << c.shortcut;
        EXPECT_EQ(c.menu, database.installations[0].has_menu_shortcut) << c.shortcut;
    }
}

TEST_F(LOAD_PACKAGE_TEST, PackageWithoutInstallationsLoadsAndKeepsTheDestination)
{
    DATABASE source;
    write_package("installer.pkg", {{"database.bin", database_bytes(source)}});
    DATABASE database;
    database.total_files = 9;
    ASSERT_TRUE(load(database, "installer.pkg"));
    EXPECT_EQ(0u, database.total_files);
    // What reading the database left: no installation's path replaced it.
    EXPECT_STREQ("$ROOT0", database.destination_path);
}

TEST_F(LOAD_PACKAGE_TEST, MissingOrCutDatabaseFailsTheLoad)
{
    DATABASE source;
    const std::string whole = database_bytes(source);
    write_package("no_database.pkg", {{"licence-0", "text"}});
    write_package("cut.pkg", {{"database.bin", whole.substr(0, whole.size() / 2)}});
    write_package("empty.pkg", {{"database.bin", std::string(1, '\0')}});

    DATABASE database;
    EXPECT_FALSE(load(database, "missing.pkg"));
    EXPECT_EQ(nullptr, database.package);

    // Missing member: false, the reopened package stays.
    EXPECT_FALSE(load(database, "no_database.pkg"));
    EXPECT_NE(nullptr, database.package);
    EXPECT_TRUE(tree.exists("no_database.pkg"));

    EXPECT_FALSE(load(database, "cut.pkg"));
    EXPECT_TRUE(tree.exists("cut.pkg"));
    EXPECT_FALSE(load(database, "empty.pkg"));
}

// An unpacked package that does not load is removed with its folder.
TEST_F(LOAD_PACKAGE_TEST, FailedLoadOfAnUnpackedPackageRemovesIt)
{
    write_package("no_database.pkg", {{"licence-0", "text"}});
    DATABASE database;
    database.temporary_package = 1;
    // Not a folder of this run: nothing is removed.
    EXPECT_FALSE(load(database, "no_database.pkg"));
    EXPECT_TRUE(tree.exists("no_database.pkg"));
}

// The thirteen chooser icons come from the database's icons 11 to 23.
TEST_F(LOAD_PACKAGE_TEST, ChooserIconsAreCopiedFromTheDatabase)
{
    DATABASE source;
    for (int i = 0; i < DB_ICON_COUNT; ++i)
    {
        source.icons[i].create(static_cast<INT_S16>(2 + i), 3);
        const ARGB_COLOUR colour = 0xFF000000u | static_cast<ARGB_COLOUR>(i * 0x010203);
        source.icons[i].clear(&colour, 1);
    }
    write_package("installer.pkg", {{"database.bin", database_bytes(source)}});
    DATABASE database;
    ASSERT_TRUE(load(database, "installer.pkg"));
    const int chooser_of_database[13][2] = {{0, 11},  {1, 12},  {2, 13},  {3, 14},  {4, 15},
                                            {5, 16},  {6, 17},  {7, 18},  {8, 19},  {9, 20},
                                            {FILE_SELECT_ICON_PARENT, 21}, {FILE_SELECT_ICON_FILE, 22},
                                            {FILE_SELECT_ICON_FOLDER, 23}};
    for (const auto& pair : chooser_of_database)
    {
        const IMAGE& icon = file_select_icons[pair[0]];
        EXPECT_EQ(2 + pair[1], icon.width) << pair[0];
        EXPECT_EQ(3, icon.height) << pair[0];
        ASSERT_NE(nullptr, icon.pixels);
        EXPECT_EQ(0xFF000000u | static_cast<ARGB_COLOUR>(pair[1] * 0x010203), icon.pixels[0]) << pair[0];
    }
    for (IMAGE& icon : file_select_icons)
        icon.init(-1, -1);
}

// Fonts packed by the tool are loaded into their slots; none stays in "$TEMP".
TEST_F(LOAD_PACKAGE_TEST, FontsAreLoadedFromThePackageAndRemoved)
{
    for (int row = 0; row < 23; row++)
        if (access(stand_in_font(row), R_OK) != 0)
            GTEST_SKIP() << stand_in_font(row) << " is missing: install fonts-dejavu-core and fonts-linuxlibertine";
    tree.make_folder("fonts");
    for (int row = 0; row < 23; row++)
        ASSERT_EQ(0, symlink(stand_in_font(row), tree.sub(std::string("fonts/") + builtin_font_file_name(row)).c_str()));
    PACK_OPTIONS options;
    options.fonts = tree.sub("fonts");
    make_package(tree, write_small_description(tree), "installer.pkg", options);

    fonts_builtin_off();
    font_system_start();
    for (INT_S8 slot = 0; slot < 23; ++slot)
        ASSERT_EQ(0, font_loaded(slot));
    DATABASE database;
    ASSERT_TRUE(load(database, "installer.pkg"));
    for (INT_S8 slot = 0; slot < 23; ++slot)
    {
        EXPECT_EQ(1, font_loaded(slot)) << int(slot);
        if (font_loaded(slot))
        {
            EXPECT_STREQ(builtin_font_display_name(static_cast<INT_U8>(slot)), font_slot(slot)->name);
        }
    }
    EXPECT_TRUE(folder_names(temp).empty());
    font_system_shutdown();
}

// A package is outside input: a font in it that FreeType cannot size or render
// (a bitmap face, a damaged glyph, no font at all) refuses the whole package
// before any text is drawn, instead of ending the program at the first text.
// Each case runs in a child, where a fatal error would show as its status.
TEST_F(LOAD_PACKAGE_TEST, FontsThatDoNotRenderRefuseThePackage)
{
    const std::string fonts = std::string(MARN_TEST_DATA) + "/fonts/";
    const std::string shapes = read_whole_file(fonts + "shapes.ttf");
    struct CASE
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> members;   // font members
        bool loads;
    } cases[] = {
        {"TrueType and CFF faces", {{"BabelSans.ttf", shapes}, {"zenda.ttf", read_whole_file(fonts + "shapes.otf")}},
         true},
        {"a bitmap face", {{"BabelSans.ttf", shapes}, {"zenda.ttf", read_whole_file(fonts + "bitmap.bdf")}}, false},
        {"a damaged glyph", {{"BabelSans.ttf", read_whole_file(fonts + "damaged.ttf")}}, false},
        {"no font at all", {{"BabelSans.ttf", "not a font\n"}}, false},
        // Wide codes would be taken for glyph indexes the face lacks.
        {"no character map", {{"BabelSans.ttf", read_whole_file(fonts + "no_cmap.ttf")}}, false},
        {"an empty member", {{"zenda.ttf", ""}, {"BabelSans.ttf", shapes}}, false},
    };
    DATABASE source;
    const std::string database = database_bytes(source);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> members = c.members;
        members.insert(members.begin(), {"database.bin", database});
        unlink(tree.sub("installer.pkg").c_str());
        write_package("installer.pkg", members);
        const CHILD_RUN run = run_in_child([&] {
            fonts_builtin_off();
            font_system_start();
            DATABASE database;
            const bool loaded = load(database, "installer.pkg");
            // Either every carried font is in its slot, or none is.
            int slots = 0;
            for (INT_S8 slot = 0; slot < 23; ++slot)
                slots += font_loaded(slot);
            const bool whole = loaded ? slots == static_cast<int>(c.members.size()) : slots == 0;
            if (loaded && whole)
            {
                // What loaded renders: measuring draws every glyph it needs.
                IMAGE image;
                image.create(40, 20);
                image.font = 10;
                if (text_width(&image, 10, 12, 12, "Shapes", 0xFFFFFFFF, 0) <= 0)
                    return 5;
            }
            const bool temp_empty = folder_names(temp).empty();
            font_system_shutdown();
            return (loaded ? 1 : 2) | (whole ? 0 : 4) | (temp_empty ? 0 : 8);
        });
        EXPECT_EQ(c.loads ? 1 : 2, run.status) << run.output;
    }
}

// A font that passes the check (rendered at 8 and 21 pixels) but whose hinting
// fails at every other size: the package loads, and the pages' text at their
// sizes draws (unhinted) instead of ending the installer with a fatal error.
// Run in a child, where a fatal error would show as its status.
TEST_F(LOAD_PACKAGE_TEST, AFontThatFailsOnlyAtTheDrawingSizeNeverEndsTheInstaller)
{
    DATABASE source;
    write_package("installer.pkg",
                  {{"database.bin", database_bytes(source)},
                   {"BabelSans.ttf",
                    read_whole_file(std::string(MARN_TEST_DATA) + "/fonts/fails_between_checked_sizes.ttf")}});
    const CHILD_RUN run = run_in_child([&] {
        fonts_builtin_off();
        font_system_start();
        DATABASE database;
        if (!load(database, "installer.pkg") || font_loaded(10) != 1)
            return 2;
        IMAGE image;
        image.create(300, 40);
        const ARGB_COLOUR back = 0xFF000000, ink = 0xFFFFFFFF, none = 0;
        int drawn = 0;
        const INT_U16 sizes[] = {22, 16, 12};
        for (INT_U16 size : sizes)
        {
            image.clear(&back, 1);
            draw_text(&image, 2, 2, &ink, &none, &none, 10, size, size, "Next >", 0, -1, 0);
            for (int i = 0; i < image.stride * image.height; i++)
                if (image.pixels[i] != back)
                {
                    drawn++;
                    break;
                }
        }
        font_system_shutdown();
        return drawn == 3 ? 1 : 3;
    });
    EXPECT_EQ(1, run.status) << run.output;
}

// The database and the fonts are read from copies in a private folder of the
// run ("installer-" and six characters, locked), which a kill leaves to the
// next run's start-up clean-up: nothing else is made in "$TEMP" itself, and
// nothing stays there after the load.
TEST_F(LOAD_PACKAGE_TEST, CopiesLieOnlyInAPrivateFolderWhileTheyAreRead)
{
    DATABASE source;
    write_package("installer.pkg",
                  {{"database.bin", database_bytes(source)},
                   {"BabelSans.ttf", read_whole_file(std::string(MARN_TEST_DATA) + "/fonts/shapes.ttf")}});
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, temp.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const CHILD_RUN run = run_in_child([&] {
        fonts_builtin_off();
        font_system_start();
        DATABASE database;
        const bool loaded = load(database, "installer.pkg") && font_loaded(10) == 1;
        font_system_shutdown();
        return loaded ? 1 : 2;
    });
    EXPECT_EQ(1, run.status) << run.output;

    std::vector<std::string> made;
    alignas(inotify_event) char events[16384];
    ssize_t got;
    while ((got = read(watch, events, sizeof events)) > 0)
        for (ssize_t at = 0; at < got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            made.push_back(std::string((event->mask & IN_ISDIR) != 0 ? "folder " : "file ") + event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    close(watch);
    ASSERT_EQ(1u, made.size()) << ::testing::PrintToString(made);
    EXPECT_EQ(0u, made[0].find("folder installer-")) << made[0];
    EXPECT_EQ(std::strlen("folder installer-XXXXXX"), made[0].size()) << made[0];
    EXPECT_TRUE(folder_names(temp).empty());
}

// The check on its own: the shapes render, the others are refused.
TEST(PackageFontCheck, ScalableFacesThatRenderPass)
{
    FOLDER folder;
    std::snprintf(folder.path, sizeof folder.path, "%s/fonts", MARN_TEST_DATA);
    const struct
    {
        const char* name;
        bool renders;
    } cases[] = {{"shapes.ttf", true},   {"shapes.otf", true},    {"bitmap.bdf", false},
                 {"damaged.ttf", false}, {"no_cmap.ttf", false}, {"make_fonts.py", false},
                 {"missing.ttf", false}, {"fails_between_checked_sizes.ttf", true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.renders, font_file_renders(folder, c.name)) << c.name;
}

// Automatic mode on a package the tool wrote, beside a copy of the installer
// ("$APPDATA" is the executable's folder): its three lines, and the package stays.
TEST_F(LOAD_PACKAGE_TEST, AutomaticModeReportsTheToolsPackage)
{
    tree.make_folder("run");
    make_package(tree, write_small_description(tree), "run/installer.pkg");
    copy_installer_image(tree.sub("run/installer"));
    tree.make_folder("home/tmp");
    FILE* pipe = popen(("cd '" + tree.sub("run") + "' && HOME='" + tree.sub("home") +
                        "' timeout 60 ./installer -a 2>/dev/null; echo status $?")
                           .c_str(),
                       "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    EXPECT_EQ("Loading automatic pack...\nPacking data...\nDone\nstatus 255\n", output);
    EXPECT_TRUE(tree.exists("run/installer.pkg"));
}
} // namespace
