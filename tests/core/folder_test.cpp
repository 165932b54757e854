/*
 * Exercises FOLDER path resolution: set_path walking relative texts from a start folder, path
 * variables such as $APP, $ROOTn, $HERE, $TEMP and the data variables with their fallbacks,
 * aliases that shadow variables, the reverse texts from get_variable_path_text and get_path_text,
 * records stored on a data device, expand_path_text, and the trace written when the base path
 * changes. The fixture points the mounts file at a path never created and clears the recorded
 * temporary folder. TearDown removes that folder and restores the base path and mounts file, since
 * all of these are global.
 */
#include "core/folder.h"
#include "core/data_device.h"
#include "core/debug_stream.h"
#include "core/error.h"
#include "core/folder_alias.h"
#include "core/seams.h"
#include "platform/linux/file_system.h"
#include "platform/linux/platform_folders.h"
#include "test_support.h"
#include "folder_helpers.h"
#include "memory_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The executable's folder is redirected into the tree through the base
// override, so every fallback that makes folders below "$APP" stays inside it.
class FOLDER_TEST : public ::testing::Test
{
protected:
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    // Captured when the fixture is built, before SetUp swaps in the tree's path, so TearDown can
    // put the real one back.
    const char* saved_mounts = drive_mounts_file;
    std::string mounts = tree.sub("no-mounts");
    std::string app;

    void SetUp() override
    {
        drive_mounts_file = mounts.c_str();
        // Clears the recorded temporary folder so each test chooses it afresh instead of reusing
        // one from another test.
        recorded_temp_folder[0] = '\0';
        use_application("opt/app/bin", "");
    }

    void TearDown() override
    {
        remove_recorded_temp_folder();
        clear_base_path();
        drive_mounts_file = saved_mounts;
    }

    // Makes the folder and sets it as the base path under the given name. An empty name keeps the
    // per-user platform folders out of the data searches, as data_search_climbs_to_a_data_folder
    // shows.
    void use_application(const std::string& relative, const char* name)
    {
        tree.make_folder(relative);
        app = tree.sub(relative);
        FOLDER base = folder_at(app);
        set_base_path(&base, name);
    }

    std::string variable_text(const FOLDER& folder)
    {
        char text[FOLDER_PATH_SIZE];
        folder.get_variable_path_text(text);
        return text;
    }
};

TEST_F(FOLDER_TEST, path_texts_walk_from_their_start)
{
    tree.make_folder("a/b/c");
    tree.make_folder("a/x");
    struct CASE
    {
        const char* text;
        std::string start;
        bool ok;
        std::string expected;
    } cases[] = {
        {"../x", tree.sub("a/b"), true, tree.sub("a/x")},
        {"..//x", tree.sub("a/b"), true, tree.sub("a/x")},
        {"../x/", tree.sub("a/b"), true, tree.sub("a/x")},
        {"../..", tree.sub("a/b/c"), true, tree.sub("a")},
        {"x", tree.sub("a/b"), false, app},
        {"/etc", tree.sub("a/b"), false, app},
        {"$APP", tree.sub("a"), true, app},
        {"$app", tree.sub("a"), true, app},
        {"$BASE", tree.sub("a"), true, app},
        {"$ROOT1", app, true, "/"},
        {"$ROOT", app, true, seams.home},
        {"$ROOTx", app, true, seams.home},
        {"$ROOT0/../..", app, false, seams.home},
        {"$ROOT2", tree.sub("a"), false, app},
        {"$APP/missing", tree.sub("a"), false, app},
        {"../missing/c", tree.sub("a/b"), false, tree.sub("a")},
        {"../x/.", tree.sub("a/b"), true, tree.sub("a/x")},
        // Crafted runs name folders of their own, never the parent.
        {"../..\x01", tree.sub("a/b"), false, tree.sub("a")},
        {"../b/\x01/..", tree.sub("a/b"), false, tree.sub("a/b")},
        {"../\x01\x01", tree.sub("a/b"), false, tree.sub("a")},
    };
    // A failed walk still moves the folder. Texts rejected at their start (a bare name, an
    // absolute path, $ROOT2) land on $APP. A walk that fails partway stays at the last folder it
    // reached, so "../missing/c" from a/b ends at a. "$ROOT" and "$ROOTx" resolve like $ROOT0, the
    // home folder.
    for (const CASE& c : cases) {
        FOLDER folder = folder_at(c.start);
        EXPECT_EQ(c.ok, folder.set_path(c.text)) << c.text;
        EXPECT_STREQ(c.expected.c_str(), folder_file_path(&folder, nullptr)) << c.text;
    }
    FOLDER unchanged = folder_at(tree.sub("a"));
    // A null text leaves the path alone, whereas set(nullptr) resets it to $APP.
    EXPECT_FALSE(unchanged.set_path(nullptr));
    EXPECT_EQ(tree.sub("a"), unchanged.path);
    EXPECT_FALSE(unchanged.set(nullptr));
    EXPECT_EQ(app, unchanged.path);
}

TEST_F(FOLDER_TEST, here_texts_and_made_subfolders)
{
    tree.make_folder("a/b/c");
    FOLDER here = folder_at(tree.sub("a/b/c"));
    FOLDER folder;
    // The second argument makes missing folders, as "images" is made below; the third names the
    // folder that $HERE stands for.
    EXPECT_TRUE(folder.set_path("$HERE/../..", 0, &here, 0, 0, 0));
    EXPECT_EQ(tree.sub("a"), folder.path);
    EXPECT_TRUE(folder.set_path("$HERE/../images", 1, &here, 0, 0, 0));
    EXPECT_EQ(tree.sub("a/b/images"), folder.path);
    // The here folder may be the folder itself.
    EXPECT_TRUE(folder.set_path("$HERE/..", 0, &folder, 0, 0, 0));
    EXPECT_EQ(tree.sub("a/b"), folder.path);

    EXPECT_TRUE(folder.set_path("$APP/made/deeper", 1, nullptr, 0, 0, 0));
    EXPECT_EQ(app + "/made/deeper", folder.path);
    EXPECT_TRUE(is_directory((app + "/made/deeper").c_str()));

    // A component too long for any name ends the walk.
    std::string long_text = "$APP/" + std::string(300, 'n');
    // The walk ends on $APP even though create is set.
    EXPECT_FALSE(folder.set_path(long_text.c_str(), 1, nullptr, 0, 0, 0));
    EXPECT_EQ(app, folder.path);
}

// The disk takes 255 bytes of UTF-8 a component; as library texts such names
// are longer, and the walk still finds and makes them.
TEST_F(FOLDER_TEST, names_of_255_bytes_beyond_ascii_are_walked)
{
    // Each text form is a run between \x01 markers with one comma-separated entry per character.
    // 85 three-byte characters fill exactly 255 bytes on disk, and the stray run has 255 entries
    // for 255 single bytes.
    std::string cjk_disk, cjk_text = "\x01", stray_disk, stray_text = "\x01";
    for (int i = 0; i < 85; ++i) {
        cjk_disk += "\xE4\xB8\xAD";
        cjk_text += ",4E2D";
    }
    for (int i = 0; i < 255; ++i) {
        stray_disk += "\xFF";
        stray_text += ",DCFF";
    }
    cjk_text += "\x01";
    stray_text += "\x01";
    tree.make_folder("here/" + cjk_disk);
    FOLDER here = folder_at(tree.sub("here"));
    FOLDER folder;
    const std::string existing = "$HERE/" + cjk_text;
    EXPECT_TRUE(folder.set_path(existing.c_str(), 0, &here, 0, 0, 0));
    EXPECT_EQ(tree.sub("here/" + cjk_disk), folder.path);
    // The walk makes the stray-byte folder inside the existing one and then climbs back with "..".
    // The result is the existing folder, and the new folder must exist on disk.
    const std::string made = "$HERE/" + cjk_text + "/" + stray_text + "/..";
    EXPECT_TRUE(folder.set_path(made.c_str(), 1, &here, 0, 0, 0));
    EXPECT_EQ(tree.sub("here/" + cjk_disk), folder.path);
    EXPECT_TRUE(is_directory(tree.sub("here/" + cjk_disk + "/" + stray_disk).c_str()));
}

TEST_F(FOLDER_TEST, an_unknown_variable_falls_back_to_the_application_folder)
{
    // Outside input reaches these: the result is "$APP" and false (an empty
    // text from expand_path_text), with the error logged, never a fatal end.
    DEBUG_STREAM* stream = marn_platform_stream();
    INT_U16 kept = stream->flags;
    // Output goes to the console only, so the captured stdout holds exactly the logged error line.
    stream->flags = DEBUG_WRITE_TO_CONSOLE;
    tree.make_folder("elsewhere");
    struct CASE
    {
        const char* text;
        const char* variable;
    } cases[] = {{"$TEMPX/a", "$TEMPX"}, {"$NOPE", "$NOPE"}, {"$", "$"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        FOLDER folder = folder_at(tree.sub("elsewhere"));
        set_last_error(0, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(folder.set_path(c.text));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(app, folder.path);
        EXPECT_EQ(0x000C, last_error_code());
        EXPECT_STREQ(c.variable, last_error_argument());
        EXPECT_EQ("Error: Unknown path variable " + std::string(c.variable) + ".\n", printed);

        folder = folder_at(tree.sub("elsewhere"));
        // Neither the create flag with a $HERE folder nor a plain set call escapes the fallback:
        // the result is still $APP and false.
        EXPECT_FALSE(folder.set_path(c.text, 1, &folder, 1, 0, 0));
        EXPECT_EQ(app, folder.path);

        folder = folder_at(tree.sub("elsewhere"));
        EXPECT_FALSE(folder.set(c.variable));
        EXPECT_EQ(app, folder.path);

        set_last_error(0, nullptr);
        testing::internal::CaptureStdout();
        // expand_path_text reports the same failure as an empty text, whether the unknown variable
        // starts the text or follows $APP.
        EXPECT_STREQ("", expand_path_text(c.text, "f"));
        EXPECT_STREQ("", expand_path_text((std::string("$APP/") + c.text).c_str(), nullptr));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0x000C, last_error_code());
    }
    stream->flags = kept;
    // Even with create set, "$TEMPX/a" left nothing named "a" below the fallback folder.
    EXPECT_FALSE(tree.exists("opt/app/bin/a"));
}

TEST_F(FOLDER_TEST, data_search_climbs_to_a_data_folder)
{
    use_application("opt/app/bin", "");
    tree.make_folder("opt/app/data");
    // With an empty application name the platform is never asked, so even an
    // existing per-user folder is passed over.
    tree.make_folder("home/.core_tests/data");
    FOLDER folder;
    // Every data variable climbs from opt/app/bin to the first data folder on the way,
    // opt/app/data.
    for (const char* variable : {"$USERDATA", "$SYSDATA", "$USERPREFS", "$APPDATA", "$INSTDATA", "$DATA"}) {
        EXPECT_TRUE(folder.set(variable)) << variable;
        EXPECT_EQ(tree.sub("opt/app/data"), folder.path) << variable;
    }
    // With the third argument set, the same searches fail and leave the folder at $APP.
    EXPECT_FALSE(folder.set("$USERDATA", 0, 1, 0));
    EXPECT_EQ(app, folder.path);
    EXPECT_FALSE(folder.set("$APPDATA", 0, 1, 0));
    EXPECT_EQ(app, folder.path);

    // Made below "$APP" when create is set.
    EXPECT_TRUE(folder.set("$APPDATA", 1, 0, 0));
    EXPECT_EQ(app + "/data", folder.path);

    EXPECT_TRUE(folder.set("$USERAPP"));
    EXPECT_EQ(app, folder.path);
    EXPECT_FALSE(folder.set("$SYSAPP", 0, 1, 0));
}

TEST_F(FOLDER_TEST, platform_folders_are_preferred_when_named)
{
    use_application("opt/app/bin", "game");
    // With a name, the per-user folder under home is tried first and wins over opt/app/data.
    tree.make_folder("home/.game/data");
    tree.make_folder("opt/app/data");
    FOLDER folder;
    EXPECT_TRUE(folder.set("$USERDATA"));
    EXPECT_EQ(seams.home + "/.game/data", folder.path);
    EXPECT_TRUE(folder.set("$DATA"));
    EXPECT_EQ(seams.home + "/.game/data", folder.path);
    // skip_platform goes to the fallbacks at once.
    EXPECT_TRUE(folder.set("$USERDATA", 0, 0, 1));
    EXPECT_EQ(tree.sub("opt/app/data"), folder.path);

    // $USERPREFS maps to custdata under the named per-user folder, and create makes the "debug"
    // subfolder inside it.
    EXPECT_TRUE(folder.set_path("$USERPREFS/debug", 1, nullptr, 1, 0, 0));
    EXPECT_EQ(seams.home + "/.game/custdata/debug", folder.path);
}

TEST_F(FOLDER_TEST, the_temporary_folder_falls_back_to_the_application_folder)
{
    FOLDER folder;
    // Lowercase is accepted. With an empty application name, the temporary folder is made as
    // "temp" below $APP and is open only to its owner (mode 0700).
    EXPECT_TRUE(folder.set_path("$temp"));
    EXPECT_EQ(app + "/temp", folder.path);
    struct stat status;
    ASSERT_EQ(0, stat((app + "/temp").c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 07777);
    EXPECT_FALSE(folder.set("$TEMP", 0, 1, 0));
}

TEST_F(FOLDER_TEST, the_temporary_folder_never_moves_during_a_run)
{
    use_application("opt/app/bin", "game");
    FOLDER first;
    ASSERT_TRUE(first.set_path("$TEMP"));
    // A named application gets its own folder under the root's tmp.
    EXPECT_EQ(seams.root + "/tmp/game", first.path);
    // A candidate that appears later must not change the choice. The first folder is recorded and
    // reused for the rest of the run, with or without a trailing slash, and by expand_path_text as
    // well.
    tree.make_folder("home/tmp");
    for (int again = 0; again < 3; ++again) {
        FOLDER later;
        EXPECT_TRUE(later.set_path("$TEMP/"));
        EXPECT_TRUE(folders_equal(&first, &later));
    }
    EXPECT_STREQ(first.path, expand_path_text("$TEMP", nullptr));
    remove_recorded_temp_folder();
    EXPECT_FALSE(is_directory(first.path));
}

TEST_F(FOLDER_TEST, font_and_icon_folders)
{
    use_application("x/a/bin", "");
    FOLDER folder;
    // Before the folders exist, the search fails at $APP. Fonts are then found in
    // marn_libs/data/fonts beside the application's folder two levels up, and icons in the
    // application's own data/icons.
    EXPECT_FALSE(folder.set("$FONTDATA"));
    EXPECT_EQ(app, folder.path);
    tree.make_folder("x/marn_libs/data/fonts");
    tree.make_folder("x/a/data/icons");
    EXPECT_TRUE(folder.set("$FONTDATA"));
    EXPECT_EQ(tree.sub("x/marn_libs/data/fonts"), folder.path);
    EXPECT_TRUE(folder.set("$ICONDATA"));
    EXPECT_EQ(tree.sub("x/a/data/icons"), folder.path);

    tree.make_folder("icons");
    FOLDER icons = folder_at(tree.sub("icons"));
    // An icon path set explicitly wins over the search until clear_icon_path is called. After
    // clearing, get_icon_path still reports the folder that was set.
    set_icon_path(&icons);
    EXPECT_TRUE(folder.set("$ICONDATA"));
    EXPECT_EQ(tree.sub("icons"), folder.path);
    clear_icon_path();
    EXPECT_TRUE(folder.set("$ICONDATA"));
    EXPECT_EQ(tree.sub("x/a/data/icons"), folder.path);
    FOLDER icon;
    get_icon_path(&icon);
    EXPECT_EQ(tree.sub("icons"), icon.path);
}

TEST_F(FOLDER_TEST, base_override_keeps_its_values_after_clearing)
{
    use_application("opt/app/bin", "a long application name");
    FOLDER base;
    char name[8];
    // The eight-byte buffer holds seven characters and a terminator, so the name is cut to "a long
    // ".
    get_base_path(&base, name, sizeof name);
    EXPECT_EQ(app, base.path);
    EXPECT_STREQ("a long ", name);
    clear_base_path();
    FOLDER after;
    // Clearing keeps the stored folder, and a one-byte buffer holds only the terminator.
    get_base_path(&after, name, 1);
    EXPECT_EQ(app, after.path);
    EXPECT_STREQ("", name);
    FOLDER executable;
    // A default-built folder no longer lands on the former override.
    EXPECT_NE(app, executable.path);
}

TEST_F(FOLDER_TEST, an_alias_shadows_a_variable)
{
    tree.make_folder("elsewhere/images");
    FOLDER elsewhere = folder_at(tree.sub("elsewhere"));
    add_folder_alias("$APP", &elsewhere);
    FOLDER folder;
    // The alias for "$APP" is looked up before the variable of the same name.
    EXPECT_TRUE(folder.set_path("$APP/images"));
    EXPECT_EQ(tree.sub("elsewhere/images"), folder.path);
    // Aliases compare exactly.
    EXPECT_TRUE(folder.set_path("$app"));
    EXPECT_EQ(app, folder.path);
    remove_folder_alias("$APP");
    EXPECT_TRUE(folder.set_path("$APP"));
    EXPECT_EQ(app, folder.path);
}

TEST_F(FOLDER_TEST, variable_texts_name_folders_portably)
{
    tree.make_folder("opt/app/bin/a/b");
    tree.make_folder("home/docs");
    tree.make_folder("elsewhere");
    struct CASE
    {
        std::string path;
        std::string text;
    } cases[] = {
        {app, "$APP"},
        {app + "/a/b", "$APP/a/b"},
        {seams.home + "/docs", "$ROOT0/docs"},
        {seams.home, "$ROOT0"},
        {tree.sub("elsewhere"), "$ROOT1" + tree.sub("elsewhere")},
        {"/", "$ROOT1"},
    };
    // Folders below the home folder are written from $ROOT0, and others as $ROOT1 followed by
    // their absolute path. Each text must resolve back to the same folder.
    for (const CASE& c : cases) {
        FOLDER folder = folder_at(c.path);
        EXPECT_EQ(c.text, variable_text(folder)) << c.path;
        FOLDER back;
        EXPECT_TRUE(back.set_path(c.text.c_str())) << c.text;
        EXPECT_STREQ(folder_file_path(&folder, nullptr), std::string(folder_file_path(&back, nullptr)).c_str());
    }
}

TEST_F(FOLDER_TEST, relative_texts_lead_from_a_base)
{
    tree.make_folder("home/a/b");
    tree.make_folder("home/c");
    struct CASE
    {
        std::string base;
        std::string folder;
        std::string text;
    } cases[] = {
        {"home/a", "home/a/b", "$HERE/b"},
        {"home/a/b", "home/c", "$HERE/../../c"},
        {"home/a", "home/a", "$HERE"},
        {"home/a/b", "home", "$HERE/../.."},
    };
    // get_path_text writes the way from base using $HERE and "..", and set_path with the same base
    // must follow it back.
    for (const CASE& c : cases) {
        FOLDER base = folder_at(tree.sub(c.base));
        FOLDER folder = folder_at(tree.sub(c.folder));
        char text[FOLDER_PATH_SIZE];
        folder.get_path_text(text, &base);
        EXPECT_EQ(c.text, text) << c.folder;
        FOLDER back;
        EXPECT_TRUE(back.set_path(text, 0, &base, 0, 0, 0));
        EXPECT_EQ(tree.sub(c.folder), back.path);
    }
    // Different drives: the variable text.
    FOLDER base = folder_at(seams.home);
    FOLDER folder = folder_at(app);
    char text[FOLDER_PATH_SIZE];
    FOLDER::get_relative_path_text(&base, &folder, text);
    EXPECT_STREQ("$APP", text);
}

TEST_F(FOLDER_TEST, stored_folders_round_trip)
{
    tree.make_folder("opt/app/bin/a/b");
    FOLDER folder = folder_at(app + "/a/b");
    MEMORY_DEVICE device;
    ASSERT_TRUE(folder.put_to_data_device(&device));
    // A record is one tag byte plus 2048 text bytes. Tag 255 marks a variable text, which is
    // written from the start of the text area and padded with zeros.
    ASSERT_EQ(2049u, device.bytes.size());
    EXPECT_EQ(255, device.bytes[0]);
    std::string text(reinterpret_cast<const char*>(device.bytes.data() + 1));
    EXPECT_EQ("$APP/a/b", text);
    EXPECT_TRUE(std::all_of(device.bytes.begin() + 1 + static_cast<long>(text.size()), device.bytes.end(),
                            [](INT_U8 byte) { return byte == 0; }));

    device.position = 0;
    // Starting from "/" shows that the read replaces the path.
    FOLDER read_back = folder_at("/");
    EXPECT_TRUE(read_back.get_from_data_device(&device));
    EXPECT_EQ(app + "/a/b", read_back.path);

    // A vanished folder reads back as "$APP".
    ASSERT_EQ(0, rmdir((app + "/a/b").c_str()));
    device.position = 0;
    // The read still answers true when the folder is gone, and falls back to $APP.
    EXPECT_TRUE(read_back.get_from_data_device(&device));
    EXPECT_EQ(app, read_back.path);
}

TEST_F(FOLDER_TEST, stored_folders_from_outside_never_stop_the_program)
{
    tree.make_folder("kept");
    auto record = [](MEMORY_DEVICE& device, INT_U8 tag, const std::string& text) {
        // Builds a full-size record. Texts longer than 2048 bytes are cut, so the 3000-byte case
        // fills the text area with no terminator.
        device.bytes.assign(2049, 0);
        device.bytes[0] = tag;
        memcpy(device.bytes.data() + 1, text.data(), std::min<size_t>(text.size(), 2048));
    };
    struct CASE
    {
        INT_U8 tag;
        std::string text;
        std::string expected;
    } cases[] = {
        {1, tree.sub("kept"), tree.sub("kept")},
        {1, tree.sub("gone"), app},
        {33, tree.sub("kept"), app},
        {255, "$NOT_A_VARIABLE/x", app},
        {255, "relative", app},
        {255, std::string(3000, 'z'), app},
    };
    // A tag 1 record holds a plain absolute path, used when that folder exists. A missing folder,
    // an unexpected tag such as 33, an unknown variable, a relative text or an unterminated text
    // all read back as $APP with true.
    for (const CASE& c : cases) {
        MEMORY_DEVICE device;
        record(device, c.tag, c.text);
        FOLDER folder = folder_at("/");
        EXPECT_TRUE(folder.get_from_data_device(&device)) << int(c.tag) << " " << c.text.substr(0, 40);
        EXPECT_EQ(c.expected, folder.path) << int(c.tag) << " " << c.text.substr(0, 40);
    }
    MEMORY_DEVICE short_record;
    short_record.bytes = {255};
    FOLDER folder;
    // Records shorter than the full size answer false instead.
    EXPECT_FALSE(folder.get_from_data_device(&short_record));
    MEMORY_DEVICE empty;
    EXPECT_FALSE(folder.get_from_data_device(&empty));
}

TEST_F(FOLDER_TEST, changing_an_override_writes_the_trace)
{
    DEBUG_STREAM* trace = default_path_trace_stream();
    ASSERT_NE(nullptr, trace);
    INT_U16 saved_flags = trace->flags;
    // Output goes to the console only, so the capture holds the trace.
    trace->flags = DEBUG_WRITE_TO_CONSOLE;
    ::testing::internal::CaptureStdout();
    use_application("opt/app/bin", "");
    std::string output = ::testing::internal::GetCapturedStdout();
    trace->flags = saved_flags;

    // Each line pairs a variable with its folder, with a second copy in brackets, as in "$ROOT1 =>
    // / (/)".
    std::string expected_start = "\nBase Path Changed:\n\n$APP => " + app + " (" + app + ")\n$APPDATA => ";
    EXPECT_EQ(0u, output.find(expected_start)) << output;
    size_t at = 0;
    // Each variable must appear after the previous one, so the order of the lines is checked as
    // well as their presence.
    for (const char* variable : {"$APP", "$APPDATA", "$USERAPP", "$USERDATA", "$USERPREFS", "$SYSAPP", "$SYSDATA",
                                 "$SYSPREFS", "$DATA", "$TEMP", "$ROOT0", "$ROOT1", "$ROOT2", "$FONTDATA",
                                 "$ICONDATA"}) {
        size_t found = output.find(std::string("\n") + variable + " => ", at);
        ASSERT_NE(std::string::npos, found) << variable;
        at = found + 1;
    }
    EXPECT_NE(std::string::npos, output.find("$ROOT1 => / (/)\n"));
    // With an empty name, the temporary folder listed is the $APP fallback.
    EXPECT_NE(std::string::npos, output.find("$TEMP => " + app + "/temp (" + app + "/temp)\n"));
}

TEST_F(FOLDER_TEST, expanding_path_texts)
{
    tree.make_folder("opt/app/data");
    struct CASE
    {
        const char* text;
        const char* file;
        std::string expected;
    } cases[] = {
        {"$APP/../data", "x.cfg", tree.sub("opt/app/data/x.cfg")},
        {"sub//dir/", nullptr, app + "/sub/dir"},
        {nullptr, "f", app + "/f"},
        {"$ROOT1", "etc", "/etc"},
        {"$ROOT1/..", "etc", "/etc"},
    };
    // The file name is joined after the folder. A relative text walks from $APP with doubled and
    // trailing slashes ignored, a null text means $APP, and ".." at "/" stays at "/".
    for (const CASE& c : cases)
        EXPECT_EQ(c.expected, expand_path_text(c.text, c.file)) << (c.text ? c.text : "null");
    std::string too_long(FOLDER_PATH_SIZE, 'n');
    // A file name as long as the whole path buffer cannot fit, so the answer is an empty text.
    EXPECT_STREQ("", expand_path_text("$APP", too_long.c_str()));
}

} // namespace
