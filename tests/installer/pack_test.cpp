/*
 * Tests the packing tool in two ways: in process through pack_installer and PACK_DESCRIPTION, and
 * as a separate program through run_command. Afterwards each test reads back what was written:
 * database.bin through DATABASE::get_from_data_device, members through package_open_entry or
 * package_extract, and the header after the installer's ELF image through read_appended_header.
 * Each test builds a TEMP_TREE holding a setup.xml and its files; many also hold a SEAM_SCOPE on
 * that tree for the test's length. Refusal tests check the status, the "setup.xml:line:" message
 * and that no output or work folder remains. Warning tests check that the output is still written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/data_file.h"
#include "core/package.h"
#include "core/package_data_file.h"
#include "database.h"
#include "default_styles.h"
#include "destination_rule.h"
#include "elf_end.h"
#include "folder_helpers.h"
#include "graphics/font.h"
#include "installer_test_helpers.h"
#include "pack_writer.h"
#include "skin_fixtures.h"
#include "stand_in_fonts.h"
#include "test_support.h"
#include "unpack_stream.h"

namespace
{
// The fixture description several tests pack. FullDescriptionReadsBackFieldForField spells out the
// values it is expected to produce.
const std::string full_fixture = std::string(MARN_TEST_DATA) + "/installer/full";


// Reads "database.bin" of the package at path into database.
void read_packed_database(const std::string& folder, const std::string& name, DATABASE* database)
{
    // The ASSERT_ macros here return only from this void helper, not from the calling test. After
    // a failure the caller goes on with a database that was never filled, and its own checks then
    // fail too.
    PACKAGE package(folder_at(folder), name.c_str(), false, -1, true, true);
    ASSERT_NE(nullptr, package.file);
    // The member is closed as soon as the database has been read, while the package object is
    // still alive in this scope.
    PACKAGE_DATA_FILE* member = package_open_entry(&package, "database.bin", 0, 255);
    ASSERT_NE(nullptr, member);
    EXPECT_TRUE(database->get_from_data_device(member));
    package_close_data_entry(&member);
}

// Packs the full fixture as a bare package, with no installer image, and compares every database
// field it sets against the values expected for that description.
TEST(PACK_TOOL, FullDescriptionReadsBackFieldForField)
{
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    PACK_OPTIONS options;
    options.package_only = true;
    std::string error;
    tree.make_folder("out");
    // With package_only the tool writes the package alone. The folder check after it shows that no
    // work folder or other file was left beside full.pkg.
    ASSERT_TRUE(pack_installer((full_fixture + "/setup.xml").c_str(), tree.sub("out/full.pkg").c_str(), options, &error))
        << error;
    EXPECT_EQ(std::set<std::string>{"full.pkg"}, folder_names(tree.sub("out")));

    DATABASE db;
    read_packed_database(tree.sub("out"), "full.pkg", &db);
    // These values come from the fixture's INSTALLER, APPLICATION, WINDOW and DIALOG settings. A
    // -1 means a size or position left to the installer, as the size messages in
    // PublisherMistakesAreRefusedOrWarned say.
    EXPECT_EQ(77u, db.settings_value);
    EXPECT_EQ(1, db.show_frame_rate);
    EXPECT_EQ(0, db.show_filenames);
    EXPECT_EQ(1, db.show_filepaths);
    EXPECT_EQ(131072u, db.file_cache_sz);
    EXPECT_STREQ("Francais", db.default_language_name);
    EXPECT_EQ(1600000000u, db.file_time_threshold);
    EXPECT_STREQ("2.5 beta", db.APPLICATION.version);
    EXPECT_EQ(4242u, db.APPLICATION.build_number);
    EXPECT_STREQ("demo_app", db.APPLICATION.app_string);
    EXPECT_EQ(800, db.WINDOW.width);
    EXPECT_EQ(-1, db.WINDOW.height);
    EXPECT_EQ(1, db.WINDOW.fullscreen);
    EXPECT_EQ(0, db.WINDOW.show_bg_title);
    EXPECT_EQ(10, db.DIALOG.x);
    EXPECT_EQ(-1, db.DIALOG.y);
    EXPECT_EQ(420, db.DIALOG.width);
    EXPECT_EQ(300, db.DIALOG.height);
    EXPECT_EQ(12, db.DIALOG.button_gap);
    EXPECT_EQ(0, db.DIALOG.can_drag);
    // The three expected boxes are compared field by field in one loop. Each pair holds a pointer
    // to the database's box and a pointer to its expected box.
    const DB_BOX_GROUP exit_box{1, 2, 3, 4, 0}, error_box{5, 6, 7, 8, 1}, about_box{-1, -1, 320, 240, 1};
    for (const auto& pair : {std::make_pair(&db.EXIT, &exit_box), std::make_pair(&db.ERROR, &error_box),
                             std::make_pair(&db.ABOUT, &about_box)})
    {
        EXPECT_EQ(pair.second->x, pair.first->x);
        EXPECT_EQ(pair.second->y, pair.first->y);
        EXPECT_EQ(pair.second->width, pair.first->width);
        EXPECT_EQ(pair.second->height, pair.first->height);
        EXPECT_EQ(pair.second->can_drag, pair.first->can_drag);
    }
    EXPECT_EQ(9, db.FILE_SELECT.x);
    EXPECT_EQ(10, db.FILE_SELECT.y);
    EXPECT_EQ(500, db.FILE_SELECT.width);
    EXPECT_EQ(350, db.FILE_SELECT.height);
    EXPECT_EQ(1, db.FILE_SELECT.new_folder_too);
    EXPECT_EQ(0, db.FILE_SELECT.can_drag);
    EXPECT_STREQ("$HERE/bg", db.BACKGROUND.path);
    EXPECT_STREQ("back.png", db.BACKGROUND.filename);
    EXPECT_EQ(40u, db.BACKGROUND.speed);
    EXPECT_EQ(640, db.BACKGROUND.width);
    EXPECT_EQ(480, db.BACKGROUND.height);
    EXPECT_EQ(-5, db.BACKGROUND.start_offset_ms);
    // These are the background image's width and height, which differ from the 640 by 480
    // BACKGROUND width and height checked just above.
    EXPECT_EQ(32, db.background_image.width);
    EXPECT_EQ(32, db.background_image.height);
    EXPECT_STREQ("$HERE/skins/blue", db.SKIN.path);
    EXPECT_STREQ("$HERE/logs", db.LOG.dest_path_from_inst_loc);
    EXPECT_STREQ("$SYSDATA/logs", db.LOG.system_dest_path_from_inst_loc);
    EXPECT_STREQ("$USERDATA/patch", db.PATCH.dest_path_from_inst_loc);
    EXPECT_STREQ("$SYSPREFS", db.PATCH.system_dest_path_from_inst_loc);
    EXPECT_EQ(1, db.PATCH.do_check);
    EXPECT_EQ(1024, db.CHECK_DESKTOP_SIZE.width);
    EXPECT_EQ(768, db.CHECK_DESKTOP_SIZE.height);

    // The first client's path is resolved to a folder under the fixture, and the second client's
    // path is the fixture folder itself. Only the first client has compress_data set.
    ASSERT_EQ(2, db.client_sz);
    EXPECT_STREQ("linux", db.clients[0]->platform.text);
    EXPECT_EQ(full_fixture + "/clients", std::string(db.clients[0]->path.path));
    EXPECT_STREQ("client.bin", db.clients[0]->filename.text);
    EXPECT_STREQ("client", db.clients[0]->destname.text);
    EXPECT_EQ(1, db.clients[0]->compress_data);
    EXPECT_EQ(full_fixture, std::string(db.clients[1]->path.path));
    EXPECT_EQ(0, db.clients[1]->compress_data);

    ASSERT_EQ(2, db.install_sz);
    const INSTALLATION_RECORD& full = db.installations[0];
    EXPECT_STREQ("full", full.name);
    EXPECT_EQ(1, full.allow_system_paths);
    EXPECT_STREQ("$ROOT0/opt/demo", full.default_path);
    ASSERT_EQ(2, full.file_sz);
    const INSTALL_FILE_RECORD& app = full.files[0];
    EXPECT_STREQ("linux", app.platform.text);
    EXPECT_STREQ("app.bin", app.src_name);
    EXPECT_STREQ("demo", app.dest_name);
    EXPECT_STREQ("$HERE/files", app.src_path_from_xml);
    EXPECT_STREQ("$HERE/bin", app.dest_path_from_inst_loc);
    EXPECT_STREQ("$SYSAPP/bin", app.system_dest_path_from_inst_loc);
    EXPECT_EQ(1, app.stamp);
    EXPECT_EQ(1, app.switch_user);
    EXPECT_EQ(1, app.overwrite);
    EXPECT_STREQ("app-binary", app.packed_name);
    const INSTALL_FILE_RECORD& data = full.files[1];
    // Both a null platform and an empty one map to null, so the check passes whichever way an
    // unset platform is stored.
    EXPECT_EQ(nullptr, data.platform.text == nullptr || data.platform.text[0] == '\0' ? nullptr : data.platform.text);
    // The ".." is kept as given: x/.. stays inside $USERPREFS, so the destination rule lets it
    // through unchanged.
    EXPECT_STREQ("$USERPREFS/x/../defaults", data.dest_path_from_inst_loc);
    EXPECT_EQ(2, data.overwrite);
    EXPECT_EQ(0, data.switch_user);
    ASSERT_EQ(1, full.shortcut_sz);
    const SHORTCUT_RECORD& shortcut = full.shortcuts[0];
    EXPECT_EQ(1, shortcut.type);
    EXPECT_STREQ("demo", shortcut.filename);
    EXPECT_STREQ("Demo & more", shortcut.title);
    EXPECT_STREQ("Games", shortcut.menu_section);
    EXPECT_STREQ("linux", shortcut.platform.text);
    EXPECT_STREQ("--fast", shortcut.arguments);
    EXPECT_STREQ("$HERE/icons", shortcut.icon_path_from_inst_loc);
    EXPECT_STREQ("$SYSDATA/icons", shortcut.system_icon_path_from_inst_loc);
    EXPECT_STREQ("demo.png", shortcut.icon_filename);
    EXPECT_STREQ("$HERE/bin", shortcut.path_from_inst_loc);
    EXPECT_STREQ("$SYSAPP/bin", shortcut.system_path_from_inst_loc);
    EXPECT_STREQ("Remove demo", full.uninstaller_name);
    EXPECT_STREQ("uninstall", full.uninstaller_filename);
    EXPECT_STREQ("$HERE", full.uninstaller_path);
    EXPECT_STREQ("$SYSAPP", full.uninstaller_syspath);
    const INSTALLATION_RECORD& minimal = db.installations[1];
    ASSERT_EQ(1, minimal.file_sz);
    // The same source under two entries is stored once.
    EXPECT_STREQ(data.packed_name, minimal.files[0].packed_name);
    // overwrite belongs to the entry, not the stored member, so it can differ even though both
    // entries share one packed_name.
    EXPECT_EQ(0, minimal.files[0].overwrite);

    ASSERT_EQ(2, db.language_sz);
    // Index 1 is the second language, the French one, whose title is checked below.
    EXPECT_EQ(1, db.current_language);
    const LANGUAGE_RECORD& english = db.languages[0];
    EXPECT_STREQ("English", english.name);
    EXPECT_STREQ("English text 1", english.texts[LANGUAGE_TITLE]);
    EXPECT_STREQ("Really quit?\nNothing is installed yet.", english.texts[QUIT_MSG]);
    // The stored text holds the bytes 0x02 and 0x03 and a single backslash, so escapes in the
    // description have been turned into bytes before they reach the database.
    EXPECT_STREQ("\x02red\x03 text \\ done", english.texts[INSTALLING_STRING]);
    EXPECT_STREQ("English text 60", english.texts[CHECK_DESKTOP_FAILED]);
    // A text the language leaves empty reads back as "", not null, so the installer can show it
    // without a null check.
    EXPECT_STREQ("", english.texts[PATCH_MSG]);
    EXPECT_STREQ("Full installation", english.installation_titles[0]);
    EXPECT_STREQ("Minimal", english.installation_titles[1]);
    EXPECT_STREQ("docs", english.LICENCE.path);
    EXPECT_STREQ("licence-en.txt", english.LICENCE.filename);
    EXPECT_EQ(3, english.README.lines);   // counted
    EXPECT_EQ(40, english.RELEASE_NOTES.lines);
    const LANGUAGE_RECORD& french = db.languages[1];
    EXPECT_STREQ("Fran\xE7" "ais", french.texts[LANGUAGE_TITLE]);
    // A title French does not give also reads back as "", while its second title is kept.
    EXPECT_STREQ("", french.installation_titles[0]);
    EXPECT_STREQ("Minimale", french.installation_titles[1]);
    EXPECT_EQ(1, french.README.lines);

    // The members, and the database stored after everything else.
    PACKAGE package(folder_at(tree.sub("out")), "full.pkg", false, -1, true, true);
    // From here the test checks that each listed member exists and that database.bin starts in a
    // later block than every other member.
    ASSERT_NE(nullptr, package.file);
    std::string last;
    // last keeps the name of the member with the highest first_block seen so far.
    // package_clear_entry releases each filled entry before the next lookup.
    INT_U32 last_block = 0;
    for (const char* name : {"app-binary", "file-1", "licence-0", "readme-0", "release_notes-0", "readme-1",
                             "database.bin"})
    {
        PACKAGE_ENTRY entry{};
        ASSERT_TRUE(package_entry_exists(&package, name, &entry)) << name;
        // The comparison is strict, so on a tie the earlier name keeps the place. database.bin
        // wins only if its first block lies beyond those of all six other members.
        if (entry.first_block > last_block)
        {
            last_block = entry.first_block;
            last = name;
        }
        package_clear_entry(&entry);
    }
    EXPECT_EQ("database.bin", last);
    PACKAGE_ENTRY entry{};
    // No licence-1 member exists. The entry is cleared even after a failed lookup, as after a
    // successful one.
    EXPECT_FALSE(package_entry_exists(&package, "licence-1", &entry));
    package_clear_entry(&entry);
}

// Packs the full fixture into a complete installer with an 8192-byte stream block, then reads the
// header that follows the ELF image.
TEST(PACK_TOOL, ProgressSkinIsWrittenIntoTheStreamHeader)
{
    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    PACK_OPTIONS options;
    options.installer = installer_program();
    options.stream_block_size = 8192;
    std::string error;
    ASSERT_TRUE(pack_installer((full_fixture + "/setup.xml").c_str(), tree.sub("setup").c_str(), options, &error))
        << error;
    struct stat info;
    ASSERT_EQ(0, stat(tree.sub("setup").c_str(), &info));
    // The setup file must come out executable by everyone, with mode 0755.
    EXPECT_EQ(0755u, info.st_mode & 0777u);
    INT_U64 end = 0;
    // elf_image_end gives the offset where the ELF image ends, and the header is read from one
    // byte before it. The casts assume that offset and the file length fit in 32 bits.
    ASSERT_TRUE(elf_image_end(tree.sub("setup").c_str(), &end));
    DATA_FILE* file = open_data_file(folder_at(tree.path()), "setup", 0, 255, false);
    ASSERT_NE(nullptr, file);
    file->seek(static_cast<INT_U32>(end - 1), false);
    // The reader may go on to the end of the file, and read_appended_header fills every header
    // field checked below.
    BOUNDED_READER reader(file, static_cast<INT_U32>(file->length()));
    APPENDED_DATA_HEADER header;
    EXPECT_TRUE(read_appended_header(&reader, &header));
    EXPECT_EQ(1, header.skin_flag);
    EXPECT_EQ(32, header.background.width);
    EXPECT_EQ(2, header.bar_x);
    EXPECT_EQ(20, header.bar_y);
    EXPECT_EQ(28, header.bar_width);
    EXPECT_EQ(6, header.bar_height);
    EXPECT_STREQ("Unpacking\x01", header.title.text);
    // block_size repeats options.stream_block_size, and compressed is set.
    EXPECT_EQ(8192u, header.block_size);
    EXPECT_EQ(1, header.compressed);
    close_data_file(&file);
}

// Bad descriptions: the tool names the item and line, ends non-zero and
// leaves neither output nor its work folder.
TEST(PACK_TOOL, BadDescriptionsAreRefusedWithItemAndLine)
{
    struct CASE
    {
        const char* body;      // between the INSTALLER lines (line 2 on)
        const char* message;   // expected in the output, after "setup.xml:"
        const char* doctype = ""; // before the INSTALLER line, which it moves down
    };
    // This is 1024 bytes, one more than the 1023-byte limit the APPLICATION version case expects
    // to be refused.
    const std::string long_text(1024, 'v');
    // A few kilobytes of entities that expand into two megabytes.
    std::string expanding = "<!DOCTYPE INSTALLER [<!ENTITY a \"" + std::string(8000, 'x') + "\"><!ENTITY b \"";
    // Entity a is 8000 bytes. Entity b is 16 copies of a, which is 128000 bytes, and c is 16
    // copies of b, which is 2048000 bytes. So one reference to &c in the body tries to produce
    // about two megabytes from a description of only a few kilobytes.
    for (int k = 0; k < 16; ++k)
        expanding += "&a;";
    expanding += "\"><!ENTITY c \"";
    for (int k = 0; k < 16; ++k)
        expanding += "&b;";
    expanding += "\">]>\n";
    const std::string over_long = "<APPLICATION version=\"" + long_text + "\"/>";
    const CASE cases[] = {
        {"<APPLICATION>\n", "4: XML: mismatched tag"},
        {"&c;", "3: XML: limit on input amplification factor (from DTD and entities) breached", expanding.c_str()},
        {"<FOO/>", "2: FOO: unknown element"},
        {"<WINDOW depth=\"3\"/>", "2: WINDOW: unknown attribute \"depth\""},
        {"<WINDOW width=\"70000\"/>", "2: WINDOW width: \"70000\" is not a size"},
        {"<WINDOW fullscreen=\"maybe\"/>", "2: WINDOW fullscreen: \"maybe\" is neither yes nor no"},
        {over_long.c_str(), "2: APPLICATION version: text longer than 1023 bytes"},
        {"<APPLICATION app_string=\"a/b\"/>", "2: APPLICATION app_string: \"a/b\" is not one plain name"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"absent.txt\" dest_path_from_inst_loc=\"$HERE\"/>\n</INSTALLATION>",
         "3: FILE src_name: missing file"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$NOPE/x\"/>\n</INSTALLATION>",
         "3: FILE dest_path_from_inst_loc: unknown variable in \"$NOPE/x\""},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE/a/../../x\"/>\n</INSTALLATION>",
         "3: FILE dest_path_from_inst_loc: \"$HERE/a/../../x\" leaves its root folder"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"/usr/bin\"/>\n</INSTALLATION>",
         "3: FILE dest_path_from_inst_loc: \"/usr/bin\" does not begin with an application folder variable"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$TEMP\"/>\n</INSTALLATION>",
         "3: FILE dest_path_from_inst_loc: unknown variable"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$SYSAPP\"/>\n</INSTALLATION>",
         "3: FILE dest_path_from_inst_loc: unknown variable"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_name=\"..\" dest_path_from_inst_loc=\"$HERE\"/>\n</INSTALLATION>",
         "3: FILE dest_name: \"..\" is not one plain name"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE\" packed_name=\"same\"/>\n"
         "<FILE src_name=\"b.txt\" dest_path_from_inst_loc=\"$HERE\" packed_name=\"same\"/>\n</INSTALLATION>",
         "4: FILE packed_name: packed name \"same\" names two sources"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE\" overwrite=\"sometimes\"/>\n</INSTALLATION>",
         "3: FILE overwrite: \"sometimes\" is not always, if_older or if_missing"},
        {"<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<SHORTCUT type=\"robot\"/>\n</INSTALLATION>", "3: SHORTCUT type: \"robot\""},
        {"<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE\"/>", "2: FILE: does not belong inside INSTALLER"},
        {"<LANGUAGE name=\"en\">\n<QUIT string=\"\\q\"/>\n</LANGUAGE>", "3: QUIT string: bad \\ escape"},
        {"<LANGUAGE name=\"en\">\n<NOT_A_TEXT string=\"x\"/>\n</LANGUAGE>", "3: NOT_A_TEXT: unknown element"},
        {"<LANGUAGE name=\"en\">\n<INSTALLATION name=\"nowhere\" string=\"x\"/>\n</LANGUAGE>",
         "3: INSTALLATION name: unknown installation \"nowhere\""},
        {"<LANGUAGE name=\"en\">\n<README path=\"\" filename=\"gone.txt\"/>\n</LANGUAGE>",
         "3: README filename: missing file"},
    };
    // Each case gets a fresh tree holding a.txt and b.txt, so FILE entries that name them fail
    // only for the reason under test.
    for (const CASE& c : cases)
    {
        TEMP_TREE tree;
        tree.write_file("a.txt", "a");
        tree.write_file("b.txt", "b");
        tree.write_file("setup.xml", std::string(c.doctype) + "<INSTALLER>\n" + c.body + "\n</INSTALLER>\n");
        // The tool runs in the tree, so the relative setup.xml and out.pkg resolve there.
        const auto result = run_command("cd '" + tree.path() + "' && '" + pack_program() + "' -p setup.xml out.pkg");
        EXPECT_EQ(1, result.first) << c.body;
        EXPECT_NE(std::string::npos, result.second.find(std::string("setup.xml:") + c.message))
            << c.body << "\n" << result.second;
        // Only the three files written before the run may remain: no out.pkg and no work folder.
        EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt", "setup.xml"}), folder_names(tree.path())) << c.body;
    }
}

// Each argument list is faulty in one way. Some give an option value the tool must refuse; others
// lack the output argument, or name a description, installer image or font folder that is missing.
// None may leave anything beside setup.xml.
TEST(PACK_TOOL, BadOptionsAndMissingFilesEndNonZero)
{
    TEMP_TREE tree;
    const std::vector<std::string> commands = {
        "-b 0 setup.xml out", "-k 99999999999 setup.xml out", "-z 12 setup.xml out", "setup.xml",
        "-p missing.xml out", "-i /bin/sh.nope setup.xml out", "-f nofonts -p setup.xml out",
    };
    tree.write_file("setup.xml", "<INSTALLER/>\n");
    for (const std::string& arguments : commands)
    {
        const auto result = run_command("cd '" + tree.path() + "' && '" + pack_program() + "' " + arguments);
        EXPECT_NE(0, result.first) << arguments;
        EXPECT_EQ(std::set<std::string>{"setup.xml"}, folder_names(tree.path())) << arguments << result.second;
    }
}

// A file-size limit makes a write fail: no output and no work folder remain.
TEST(PACK_TOOL, OutputToAFullDiskFails)
{
    // Each run sets a different file-size limit for the shell. exec puts the tool in the shell's
    // place, so the status seen is the tool's own. A write cut short by the limit must still end
    // in status 1 with the tree left empty.
    for (const char* limit : {"4", "64", "2048"})
    {
        TEMP_TREE tree;
        const auto result = run_command("cd '" + tree.path() + "' && ulimit -f " + limit + " && exec '" + pack_program() +
                                        "' -i '" + installer_program() + "' '" + full_fixture + "/setup.xml' out");
        EXPECT_EQ(1, result.first) << limit << ": " << result.second;
        EXPECT_TRUE(folder_names(tree.path()).empty()) << limit;
    }
}

// check_destination_path gives one verdict per text. With system_field false, the $SYS variables
// count as unknown; with it true, they and the user variables pass. $TEMP, $ROOT0, lowercase or
// extended names and a bare $ are always unknown. Empty, "." and doubled-slash components do not
// count as depth, and a ".." past the variable's folder gives DESTINATION_OUTSIDE_ROOT. A
// component that is_plain_name refuses gives DESTINATION_BAD_NAME.
TEST(DESTINATION_RULE, TextsInsideTheApplicationFoldersPass)
{
    struct CASE
    {
        const char* text;
        bool system_field;
        DESTINATION_VERDICT verdict;
    };
    const CASE cases[] = {
        {"$HERE", false, DESTINATION_OK},
        {"$APP/bin", false, DESTINATION_OK},
        {"$USERAPP/a/./b/..", false, DESTINATION_OK},
        {"$USERDATA//x", false, DESTINATION_OK},
        {"$USERPREFS/a/..", false, DESTINATION_OK},
        {"$USERSAVES", false, DESTINATION_OK},
        {"$SYSAPP/bin", true, DESTINATION_OK},
        {"$SYSDATA", true, DESTINATION_OK},
        {"$SYSPREFS/x", true, DESTINATION_OK},
        {"$SYSAPP/bin", false, DESTINATION_UNKNOWN_VARIABLE},
        {"$HERE/..", false, DESTINATION_OUTSIDE_ROOT},
        {"$APP/a/../../b", false, DESTINATION_OUTSIDE_ROOT},
        {"$USERPREFS/../other_app", true, DESTINATION_OUTSIDE_ROOT},
        {"/usr/bin", false, DESTINATION_NO_VARIABLE},
        {"bin", false, DESTINATION_NO_VARIABLE},
        {"", false, DESTINATION_NO_VARIABLE},
        {"$ROOT0/x", true, DESTINATION_UNKNOWN_VARIABLE},
        {"$TEMP", true, DESTINATION_UNKNOWN_VARIABLE},
        {"$HEREX", false, DESTINATION_UNKNOWN_VARIABLE},
        {"$here", false, DESTINATION_UNKNOWN_VARIABLE},
        {"$", false, DESTINATION_UNKNOWN_VARIABLE},
        {"$HERE/f\xFCr/\x01,4E2D,6587\x01", false, DESTINATION_OK},
        {"$HERE/latin\x01,DCE9\x01", false, DESTINATION_OK},
        {"$HERE/\x01,002E,002E\x01/..", false, DESTINATION_BAD_NAME},
        // Components that once became "" or ".." on the disk, so that the ".."
        // after them climbed a folder the rule never counted.
        {"$HERE/\x01/../\x01/../ESCAPED", false, DESTINATION_BAD_NAME},
        {"$HERE/..\x01/..\x01/..\x01/..\x01", false, DESTINATION_BAD_NAME},
        {"$HERE/\x01\x01", false, DESTINATION_BAD_NAME},
        {"$HERE/.\x01\x01.", false, DESTINATION_BAD_NAME},
        {"$HERE/\x01zz\x01", false, DESTINATION_BAD_NAME},
        {"$USERAPP/\x01,002E\x01", false, DESTINATION_BAD_NAME},
        // Escapes that spell UTF-8: the folder "f\xFCr" under a second name.
        {"$SYSAPP/f\x01,DCC3,DCBC\x01r", true, DESTINATION_BAD_NAME},
    };
    // The text is streamed with each failure, so the failing case is named.
    for (const CASE& c : cases)
        EXPECT_EQ(c.verdict, check_destination_path(c.text, c.system_field)) << c.text;
    std::string longest = "\x01";   // 85 CJK characters, 255 bytes on the disk
    for (int i = 0; i < 85; ++i)
        longest += ",4E2D";
    longest += "\x01";
    // Two components of the longest accepted run still pass, so a length limit on the whole path
    // would have to be longer than this.
    EXPECT_EQ(DESTINATION_OK, check_destination_path(("$HERE/" + longest + "/" + longest).c_str(), false));
    // Plain names may hold dots, spaces, bytes above 0x7F and well-formed runs. Refused names are
    // empty, "." or "..", contain a slash or a tab, or hold a run that is empty, unclosed, not
    // hex, lowercase hex, or that spells a refused character.
    for (const char* name : {"a", "a.b", "..x", "name with space", "f\xFCr", "a\x01,2013\x01" "b",
                             "latin\x01,DCE9\x01", longest.c_str()})
        EXPECT_TRUE(is_plain_name(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "/", "tab\there", "\x01", "\x01\x01", ".\x01\x01.", "..\x01",
                             "\x01zz\x01", "\x01,002E\x01", "\x01,002F\x01", "f\x01,DCC3,DCBC\x01r", "\x01,4e2d\x01",
                             "\x01,DC01\x01"})
        EXPECT_FALSE(is_plain_name(name)) << name;
}

TEST(PACK_TOOL, TextEscapes)
{
    std::string out;
    ASSERT_TRUE(unescape_text("a\\x01b\\\\c\\x7F", &out));
    EXPECT_EQ(std::string("a\x01" "b\\c\x7F"), out);
    for (const char* bad : {"\\", "\\x", "\\x1", "\\x00", "\\xZZ", "\\n"})
        EXPECT_FALSE(unescape_text(bad, &out)) << bad;
}
} // namespace

// A readme without lines: the window's capacity counts the rows its lines can
// wrap into, so the beginning of a document of long lines is kept.
TEST(PACK_TOOL, CountedReadmeRowsCoverWrappedLines)
{
    // The expected rows follow the line lengths: 31 bytes fill one row, 32 bytes need two and 100
    // bytes need four. A last line without a line feed still counts. 40000 empty lines are capped
    // at 32767 rows.
    const struct
    {
        const char* what;
        std::string document;
        int rows;
    } cases[] = {
        {"short lines", "one\ntwo\nthree\n", 3},
        {"no final line feed", "one\ntwo", 2},
        {"a line of 31 bytes", std::string(31, 'x') + "\n", 1},
        {"a line of 32 bytes", std::string(32, 'x') + "\n", 2},
        {"a line of 100 bytes", std::string(100, 'x') + "\n", 4},
        {"more rows than a window holds", std::string(40000, '\n'), 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEMP_TREE tree;
        SEAM_SCOPE seams{tree};
        tree.write_file("readme.txt", c.document);
        tree.write_file("setup.xml", "<INSTALLER>\n<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n"
                                     "<LANGUAGE name=\"en\">\n<README path=\"\" filename=\"readme.txt\"/>\n"
                                     "</LANGUAGE>\n</INSTALLER>\n");
        tree.make_folder("out");
        PACK_OPTIONS options;
        options.package_only = true;
        std::string error;
        // Each case packs a bare package into out and reads its database, so only the counted
        // README.lines matters.
        ASSERT_TRUE(pack_installer(tree.sub("setup.xml").c_str(), tree.sub("out/r.pkg").c_str(), options, &error))
            << error;
        DATABASE db;
        read_packed_database(tree.sub("out"), "r.pkg", &db);
        ASSERT_EQ(1, db.language_sz);
        EXPECT_EQ(c.rows, db.languages[0].README.lines);
    }
}

namespace
{
// A language with every one of the 61 texts except those named in without.
std::string language_element(const std::string& name, const std::set<std::string>& without = {})
{
    // Every one of the LANGUAGE_TEXT_COUNT texts gets the string "t", except those whose name is
    // in without.
    std::string text = "<LANGUAGE name=\"" + name + "\">\n";
    for (INT_S32 i = 0; i < LANGUAGE_TEXT_COUNT; ++i)
        if (without.count(language_text_names[i]) == 0)
            text += std::string("<") + language_text_names[i] + " string=\"t\"/>";
    // All the texts share one line, so the element always spans three lines. english_with and the
    // line numbers in PublisherMistakesAreRefusedOrWarned rely on this: a document added before
    // </LANGUAGE> lands two lines below the LANGUAGE line.
    return text + "\n</LANGUAGE>\n";
}

// 23 small files under the built-in font names in tree/fonts.
void write_font_folder(const TEMP_TREE& tree)
{
    // These are the same files run_pack in pack_names_test writes, so the tool can be given -f
    // fonts.
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        tree.write_file(std::string("fonts/") + builtin_font_file_name(i), "font");
}

// The contents of member name of the package at path.
std::string member_bytes(const TEMP_TREE& tree, const std::string& package_name, const std::string& member)
{
    // The member is extracted to member.out in the tree, read and then deleted, so later calls
    // start afresh. If opening or extracting fails, the returned text names the member, and no
    // expected contents match it.
    PACKAGE package(folder_at(tree.path()), package_name.c_str(), false, -1, true, true);
    if (package.file == nullptr || !package_extract(&package, folder_at(tree.path()), "member.out", member.c_str()))
        return "<no member " + member + ">";
    const std::string bytes = tree.read_file("member.out");
    unlink(tree.sub("member.out").c_str());
    return bytes;
}

// The number after "package block size " in the tool's output, 0 without one.
unsigned chosen_block_size(const std::string& output)
{
    const size_t at = output.find("package block size ");
    // "package block size " is 19 characters, so stoul starts at the digits after it. For example,
    // "package block size 512" gives 512.
    return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(output.substr(at + 19)));
}
} // namespace

// Standard error goes to /dev/null, so the usage text that is found must come from standard
// output.
TEST(PACK_TOOL, HelpPrintsTheUsageAndSucceeds)
{
    for (const char* option : {"-h", "--help"})
    {
        TEMP_TREE tree;
        const auto result = run_command("cd '" + tree.path() + "' && '" + pack_program() + "' " + option + " 2>/dev/null");
        EXPECT_EQ(0, result.first) << option;
        EXPECT_NE(std::string::npos, result.second.find("Usage:")) << option << result.second;
        EXPECT_NE(std::string::npos, result.second.find("-k\tpackage block size")) << option;
        // Asking for help writes nothing into the working folder.
        EXPECT_TRUE(folder_names(tree.path()).empty()) << option;
    }
}

// What can only give a broken installer is refused (status 1, nothing
// written); what packs but may disappoint is named on standard error and the
// output is written. Lines: 1 INSTALLER, 2 WINDOW, 3 DIALOG, 4 on the rest.
TEST(PACK_TOOL, PublisherMistakesAreRefusedOrWarned)
{
    // language_element gives every text, so the English language adds no missing-text warning of
    // its own.
    const std::string file_a = "<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE\"/>\n";
    const std::string english = language_element("English");
    const std::string installation = "<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n";
    // The English language with a document element inside.
    const auto english_with = [&](const std::string& document) {
        return english.substr(0, english.rfind("</LANGUAGE>")) + document + "</LANGUAGE>\n";
    };
    const struct
    {
        const char* what;
        std::string installer_attributes, window, dialog, rest, arguments;
        int status;
        std::vector<std::string> messages;   // each expected in the output
    } cases[] = {
        {"no language", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>", installation,
         "-p", 1, {"setup.xml:1: LANGUAGE: missing: at least one LANGUAGE"}},
        {"default language unknown", " default_language_name=\"Klingon\"", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", english + language_element("Deutsch") + installation, "-p", 1,
         {"setup.xml:1: INSTALLER default_language_name: \"Klingon\" names no LANGUAGE: give one of \"English\", "
          "\"Deutsch\""}},
        {"not the installer", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         english + installation, "-i /bin/ls", 1, {"/bin/ls: not the installer"}},
        {"a folder as src_name", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         "<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"sub\" dest_path_from_inst_loc=\"$HERE\"/>\n</INSTALLATION>\n" +
             english,
         "-p", 1, {"setup.xml:5: FILE src_name: \"", "/sub\" is a folder: src_name names one file"}},
        {"zero exit size", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         "<EXIT width=\"0\" height=\"0\"/>\n" + english + installation, "-p", 1,
         {"setup.xml:4: EXIT width: \"0\" is not a size: give 1 to 32767 pixels or -1 for the default"}},
        {"dialog size -1", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"-1\" height=\"440\"/>",
         english + installation, "-p", 1, {"setup.xml:3: DIALOG width: \"-1\" is not a size: give 1 to 32767 pixels"}},
        {"window beyond any screen", "", "<WINDOW width=\"40000\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", english + installation, "-p", 1,
         {"setup.xml:2: WINDOW width: \"40000\" is not a size: give 1 to 32767 pixels or -1 for the default"}},
        {"exit box left of the window", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", "<EXIT x=\"-5000\" width=\"400\" height=\"180\"/>\n" + english + installation, "-p",
         1, {"setup.xml:4: EXIT x: \"-5000\" puts the EXIT box wholly outside the window: give -399 to 799, or -1 to "
             "centre it"}},
        {"dialog below the window", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG y=\"600\" width=\"600\" height=\"440\"/>", english + installation, "-p", 1,
         {"setup.xml:3: DIALOG y: \"600\" puts the DIALOG box wholly outside the window: give -439 to 599"}},
        {"folder chooser at its default size above the window", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", "<FILE_SELECT y=\"-350\"/>\n" + english + installation, "-p", 1,
         {"setup.xml:4: FILE_SELECT y: \"-350\" puts"}},
        {"a box partly inside is kept", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", "<EXIT x=\"-399\" y=\"599\" width=\"400\" height=\"180\"/>\n" + english +
             installation,
         "-p", 0, {}},
        {"texts missing", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         language_element("English", {"QUIT_MSG", "FINISH", "PATCH_MSG"}) + installation, "-p", 0,
         {"warning: setup.xml:4: LANGUAGE English: no text for QUIT_MSG, FINISH, PATCH_MSG (3 of 61): shown empty"}},
        {"window and dialog sizes missing", "", "", "<DIALOG width=\"600\"/>", english + installation, "-p", 0,
         {"warning: setup.xml:1: WINDOW width: not given: 300 pixels apply",
          "warning: setup.xml:1: WINDOW height: not given: 200 pixels apply",
          "warning: setup.xml:3: DIALOG height: not given: 150 pixels apply"}},
        {"duplicate files", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         "<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n" + file_a +
             "<FILE src_name=\"b.txt\" dest_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE\"/>\n"
             "<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE\" platform=\"linux64\"/>\n</INSTALLATION>\n" +
             english,
         "-p", 0, {"warning: setup.xml:6: FILE: installs \"$HERE/a.txt\" as the entry of line 5 does"}},
        {"no installation", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         english, "-p", 1, {"setup.xml:1: INSTALLATION: missing: at least one INSTALLATION"}},
        {"installation without default_path", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", "<INSTALLATION name=\"i\"/>\n" + english, "-p", 1,
         {"setup.xml:4: INSTALLATION default_path: missing"}},
        {"empty default_path", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         "<INSTALLATION name=\"i\" default_path=\"\"/>\n" + english, "-p", 1,
         {"setup.xml:4: INSTALLATION default_path: missing"}},
        {"default_path climbing with ..", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>", "<INSTALLATION name=\"i\" default_path=\"/opt/../etc\"/>\n" + english,
         "-p", 1, {"setup.xml:4: INSTALLATION default_path: \"/opt/../etc\" has a \"..\" component"}},
        {"shortcut without filename", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>",
         "<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<SHORTCUT type=\"application\" title=\"Tool\"/>\n"
         "</INSTALLATION>\n" + english,
         "-p", 1, {"setup.xml:5: SHORTCUT filename: missing"}},
        {"licence not in UTF-8", "", "<WINDOW width=\"800\" height=\"600\"/>", "<DIALOG width=\"600\" height=\"440\"/>",
         installation + english_with("<LICENCE path=\"\" filename=\"latin1.txt\"/>\n"), "-p", 0,
         {"warning: setup.xml:7: LICENCE filename: \"", "/latin1.txt\" is not valid UTF-8: first bad byte 0xE9 at offset 8"}},
        // One file on the disk however its folder is spelt.
        {"duplicate files spelt apart", "", "<WINDOW width=\"800\" height=\"600\"/>",
         "<DIALOG width=\"600\" height=\"440\"/>",
         "<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n<FILE src_name=\"a.txt\" dest_path_from_inst_loc=\"$HERE/d\"/>\n"
         "<FILE src_name=\"b.txt\" dest_name=\"a.txt\" dest_path_from_inst_loc=\"$APP//d/./x/..\"/>\n</INSTALLATION>\n" +
             english,
         "-p", 0, {"warning: setup.xml:6: FILE: installs \"$APP//d/./x/../a.txt\" as the entry of line 5 does"}},
    };
    // Every case gets the same tree: a.txt and b.txt, a folder named sub, the fonts folder and
    // latin1.txt.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TEMP_TREE tree;
        tree.write_file("a.txt", "a");
        tree.write_file("b.txt", "b");
        // "Licence " is 8 bytes, so the first non-UTF-8 byte lies at offset 8, as the licence case
        // expects.
        tree.write_file("latin1.txt", "Licence \xE9t\xE9\n");
        tree.make_folder("sub");
        write_font_folder(tree);
        tree.write_file("setup.xml", "<INSTALLER" + c.installer_attributes + ">\n" + c.window + "\n" + c.dialog + "\n" +
                                         c.rest + "</INSTALLER>\n");
        // The folder is listed before the run, so afterwards the test can require that exactly
        // "out" was added, or nothing at all.
        const auto before = folder_names(tree.path());
        const auto result = run_command("cd '" + tree.path() + "' && '" + pack_program() + "' -f fonts " + c.arguments +
                                        " setup.xml out");
        EXPECT_EQ(c.status, result.first) << result.second;
        for (const std::string& message : c.messages)
            EXPECT_NE(std::string::npos, result.second.find(message)) << message << "\n" << result.second;
        // For a run that succeeds, "warning:" must appear exactly when the case expects messages,
        // so no case draws a warning it does not name.
        if (c.status == 0) {
            EXPECT_EQ(c.messages.empty(), result.second.find("warning:") == std::string::npos) << result.second;
        }
        auto expected = before;
        if (c.status == 0)
            expected.insert("out");
        EXPECT_EQ(expected, folder_names(tree.path()));
    }
}

// The pages read the documents as UTF-8: one that is not packs, with a
// warning naming the file and where its first ill-formed sequence starts.
TEST(PACK_TOOL, DocumentsNotInUtf8AreNamedWithTheirFirstBadByte)
{
    // The offset reported is where the bad sequence starts, not the byte where decoding fails. A
    // sequence cut off at offset 2 is reported at 0xE2, and a surrogate is reported at its 0xED
    // lead byte.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* bad;   // null: well-formed, no warning
    } cases[] = {
        {"accents, a euro sign and a four-byte character", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E\n", nullptr},
        {"Latin-1", "na\xEFve\n", "0xEF at offset 2"},
        {"a stray continuation byte", "ab\x80", "0x80 at offset 2"},
        {"cut off at the end", "ok\xE2\x82", "0xE2 at offset 2"},
        {"an overlong slash", "\xC0\xAF", "0xC0 at offset 0"},
        {"a surrogate", "x\xED\xA0\x80", "0xED at offset 1"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "0xF4 at offset 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TEMP_TREE tree;
        SEAM_SCOPE seams{tree};
        tree.write_file("doc.txt", c.bytes);
        tree.write_file("setup.xml", "<INSTALLER>\n<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n"
                                     "<LANGUAGE name=\"en\">\n<RELEASE_NOTES path=\"\" filename=\"doc.txt\"/>\n"
                                     "</LANGUAGE>\n</INSTALLER>\n");
        // The description is loaded in process, without packing. Only the warnings that mention
        // UTF-8 are kept, so warnings about other things do not disturb the count.
        PACK_DESCRIPTION description;
        DATABASE db;
        ASSERT_TRUE(description.load(tree.sub("setup.xml").c_str(), &db)) << description.error;
        std::vector<std::string> named;
        for (const std::string& warning : description.warnings)
            if (warning.find("UTF-8") != std::string::npos)
                named.push_back(warning);
        if (c.bad == nullptr)
            EXPECT_TRUE(named.empty()) << named.front();
        else
        {
            ASSERT_EQ(1u, named.size());
            EXPECT_EQ(tree.sub("setup.xml") + ":4: RELEASE_NOTES filename: \"" + tree.sub("doc.txt") +
                          "\" is not valid UTF-8: first bad byte " + c.bad + " (the page shows wrong characters from there)",
                      named[0]);
        }
    }
}

// Without -f the faces of fonts-dejavu-core stand in for the 23 built-in
// fonts (here from a folder of the test's own through DEJAVU_FOLDER); with
// neither, the tool refuses and names the files it needs.
TEST(PACK_TOOL, WithoutFontFolderTheStandInFacesArePacked)
{
    TEMP_TREE tree;
    tree.write_file("a.txt", "a");
    tree.write_file("setup.xml", "<INSTALLER>\n<WINDOW width=\"800\" height=\"600\"/>\n<DIALOG width=\"600\" height=\"440\"/>\n"
                                 "<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n" +
                                     language_element("English") + "</INSTALLER>\n");
    // Each face file holds "face " followed by its own name, so the member check below shows which
    // face was packed under which font name.
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        tree.write_file(std::string("dejavu/") + stand_in_face(i), std::string("face ") + stand_in_face(i));
    tree.make_folder("empty");

    // No -f is given, so the tool must take the faces from the folder DEJAVU_FOLDER names.
    auto result = run_command("cd '" + tree.path() + "' && DEJAVU_FOLDER='" + tree.sub("dejavu") + "' '" +
                              pack_program() + "' -p setup.xml out.pkg");
    ASSERT_EQ(0, result.first) << result.second;
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        EXPECT_EQ(std::string("face ") + stand_in_face(i), member_bytes(tree, "out.pkg", builtin_font_file_name(i)))
            << builtin_font_file_name(i);

    // With an empty face folder the tool must refuse. Its message must name the font package, the
    // -f option and every font file name in quotes, and none.pkg must not be written.
    result = run_command("cd '" + tree.path() + "' && DEJAVU_FOLDER='" + tree.sub("empty") + "' '" + pack_program() +
                         "' -p setup.xml none.pkg");
    EXPECT_EQ(1, result.first);
    EXPECT_NE(std::string::npos, result.second.find("fonts-dejavu-core")) << result.second;
    EXPECT_NE(std::string::npos, result.second.find("-f")) << result.second;
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        EXPECT_NE(std::string::npos, result.second.find(std::string("\"") + builtin_font_file_name(i) + "\""))
            << builtin_font_file_name(i);
    EXPECT_FALSE(tree.exists("none.pkg"));
}

// Many small files: the tool picks the package block size itself, says which,
// and no neighbouring size (nor the old fixed 4096) gives a smaller package.
TEST(PACK_TOOL, ChosenBlockSizeWastesLeast)
{
    TEMP_TREE tree;
    write_font_folder(tree);
    std::string files;
    // The files range from 100 to 399 bytes: file i holds 100 + (i*37) % 300 bytes. For example, i
    // = 1 gives 137 and i = 9 gives 133.
    for (int i = 0; i < 300; ++i)
    {
        const std::string name = "f" + std::to_string(i) + ".txt";
        tree.write_file("files/" + name, std::string(100 + (i * 37) % 300, 'x'));
        files += "<FILE src_name=\"" + name + "\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE\"/>\n";
    }
    tree.write_file("setup.xml", "<INSTALLER>\n<WINDOW width=\"800\" height=\"600\"/>\n<DIALOG width=\"600\" height=\"440\"/>\n"
                                 "<INSTALLATION name=\"i\" default_path=\"$USERAPP\">\n" + files + "</INSTALLATION>\n" +
                                     language_element("English") + "</INSTALLER>\n");
    const std::string tool = "cd '" + tree.path() + "' && '" + pack_program() + "' -f fonts -p ";
    const auto result = run_command(tool + "setup.xml chosen.pkg");
    ASSERT_EQ(0, result.first) << result.second;
    const unsigned chosen = chosen_block_size(result.second);
    // If the tool announced no size, chosen_block_size gives 0, and this check fails.
    ASSERT_GE(chosen, 64u) << result.second;
    const long long size = file_size(tree.sub("chosen.pkg"));
    // Half and double the chosen size, and 4096, each pack the same description. None of them may
    // give a smaller package, and 4096 must give one more than twice as large.
    for (unsigned other : {chosen / 2, chosen * 2, 4096u})
    {
        if (other < 64)
            continue;   // the smallest size the tool picks
        const std::string name = "k" + std::to_string(other) + ".pkg";
        ASSERT_EQ(0, run_command(tool + "-k " + std::to_string(other) + " setup.xml " + name).first);
        EXPECT_LE(size, file_size(tree.sub(name))) << other;
        if (other == 4096u) {
            EXPECT_LT(size * 2, file_size(tree.sub(name)));
        }
    }
    // A size given with -k is used and not announced.
    EXPECT_EQ(0u, chosen_block_size(run_command(tool + "-k 4096 setup.xml again.pkg").second));
}

// A skin whose dialog frame gaps fill the whole installer dialog would hide
// its footer: refused, naming the skin's line and what fits.
TEST(PACK_TOOL, SkinGapsThatHideTheFooterAreRefused)
{
    // The same skin is packed twice: with a 20-pixel top gap it packs, and with 30000 pixels it is
    // refused.
    for (const bool huge : {false, true})
    {
        SCOPED_TRACE(huge ? "30000-pixel gap" : "small gaps");
        TEMP_TREE tree;
        SEAM_SCOPE seams{tree};
        SKIN_GLOBALS_SCOPE globals;
        tree.make_folder("skin/dialog");
        FOLDER where;
        ASSERT_TRUE(folder_set_if_directory(&where, tree.sub("skin/dialog").c_str()));
        // Only border_top_gap is set on the style before it is written as
        // skin/dialog/background.ss. A return of 1 from write_text is taken as a successful write.
        WM_STYLE_SET frame;
        frame.border_top_gap = huge ? 30000 : 20;
        CONFIG_FILE file("background.ss", 1);
        file.folder = where;
        ASSERT_EQ(1, frame.write_text(&file, nullptr, nullptr, &where));
        tree.write_file("setup.xml", "<INSTALLER>\n<WINDOW width=\"800\" height=\"600\"/>\n"
                                     "<DIALOG width=\"600\" height=\"440\"/>\n<SKIN path=\"skin\"/>\n"
                                     "<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n" +
                                         language_element("English") + "</INSTALLER>\n");
        tree.make_folder("out");
        PACK_OPTIONS options;
        options.package_only = true;
        std::string error;
        const bool packed = pack_installer(tree.sub("setup.xml").c_str(), tree.sub("out/s.pkg").c_str(), options, &error);
        EXPECT_EQ(!huge, packed) << error;
        if (huge) {
            EXPECT_NE(std::string::npos, error.find("setup.xml:4: SKIN path: the gaps of dialog/background.ss")) << error;
            // The refusal names the 600x440 DIALOG size the gaps were measured against. Nothing
            // may be written to out.
            EXPECT_NE(std::string::npos, error.find("600x440 DIALOG")) << error;
            EXPECT_TRUE(folder_names(tree.sub("out")).empty());
        }
    }
}

// Without a skin the progress bar still fills visibly; a skin's own fill
// colour is kept.
TEST(PACK_TOOL, ProgressBarFillIsVisibleWithoutASkin)
{
    const struct
    {
        const char* what;
        bool skin;
        ARGB_COLOUR fill;
    } cases[] = {{"no skin", false, make_colour(255, 0x3C, 0x8C, 0xDC)},
                 {"a skin with its own fill", true, make_colour(255, 0x11, 0x22, 0x33)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEMP_TREE tree;
        SEAM_SCOPE seams{tree};
        std::string skin;
        if (c.skin) {
            tree.make_folder("skin/progress_bar");
            // The sample's bar style with another fill.
            std::string style =
                read_whole_file(std::string(MARN_TEST_DATA) + "/../../data/sample/skin/progress_bar/progress_bar.ss");
            // The marker "highlight_colour\n\t#" is 19 characters long, so the 8 hex digits after
            // it are replaced with the new fill colour.
            const size_t at = style.find("highlight_colour\n\t#");
            ASSERT_NE(std::string::npos, at);
            style.replace(at + 19, 8, "FF112233");
            tree.write_file("skin/progress_bar/progress_bar.ss", style);
            skin = "<SKIN path=\"skin\"/>\n";
        }
        // The description gives no WINDOW or DIALOG and an empty LANGUAGE, so only the skin
        // differs between the cases.
        tree.write_file("setup.xml", "<INSTALLER>\n" + skin +
                                         "<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n<LANGUAGE name=\"en\"/>\n"
                                         "</INSTALLER>\n");
        tree.make_folder("out");
        PACK_OPTIONS options;
        options.package_only = true;
        std::string error;
        ASSERT_TRUE(pack_installer(tree.sub("setup.xml").c_str(), tree.sub("out/r.pkg").c_str(), options, &error))
            << error;
        DATABASE db;
        read_packed_database(tree.sub("out"), "r.pkg", &db);
        EXPECT_EQ(c.fill, db.progress_bar_style.highlight_colour);
    }
}

// The focus shows as the buttons' mouse-over look: without a skin that look
// is the bar's blue with white text; a skin's own look is kept, and a skin
// that leaves it unset gets the blue as well.
TEST(PACK_TOOL, FocusLookIsVisibleWithoutASkin)
{
    const ARGB_COLOUR blue = make_colour(255, 0x3C, 0x8C, 0xDC), white = make_colour(255, 0xFF, 0xFF, 0xFF);
    const struct
    {
        const char* what;
        bool skin;
        const char* over;        // the skin's mouse_over_colour and mouse_over_text_colour
        const char* over_text;
        ARGB_COLOUR face, text;
    } cases[] = {
        {"no skin", false, nullptr, nullptr, blue, white},
        {"a skin with its own look", true, "FF112233", "FF445566", make_colour(255, 0x11, 0x22, 0x33),
         make_colour(255, 0x44, 0x55, 0x66)},
        {"a skin without one", true, "00000000", "00000000", blue, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The default styles are reset before each case, so a look left behind by an earlier case
        // cannot pass for the expected one.
        restore_default_styles();
        TEMP_TREE tree;
        SEAM_SCOPE seams{tree};
        std::string skin;
        if (c.skin) {
            tree.make_folder("skin/button");
            // The sample's button style with another mouse-over look.
            std::string style =
                read_whole_file(std::string(MARN_TEST_DATA) + "/../../data/sample/skin/button/button.ss");
            // Each marker is followed by 8 hex digits, which are replaced with the case's colour.
            // "00000000" is the value the third case uses as unset.
            for (const auto& key : {std::make_pair("mouse_over_colour\n\t#", c.over),
                                    std::make_pair("mouse_over_text_colour\n\t#", c.over_text)}) {
                const size_t at = style.find(key.first);
                ASSERT_NE(std::string::npos, at);
                style.replace(at + strlen(key.first), 8, key.second);
            }
            tree.write_file("skin/button/button.ss", style);
            skin = "<SKIN path=\"skin\"/>\n";
        }
        tree.write_file("setup.xml", "<INSTALLER>\n" + skin +
                                         "<INSTALLATION name=\"i\" default_path=\"$USERAPP\"/>\n"
                                         "<LANGUAGE name=\"en\"/>\n</INSTALLER>\n");
        tree.make_folder("out");
        PACK_OPTIONS options;
        options.package_only = true;
        std::string error;
        ASSERT_TRUE(pack_installer(tree.sub("setup.xml").c_str(), tree.sub("out/f.pkg").c_str(), options, &error))
            << error;
        restore_default_styles();   // what the installer reads comes from the package alone
        DATABASE db;
        read_packed_database(tree.sub("out"), "f.pkg", &db);
        // The mouse-over look is checked in default_dialog_contents_style, which reading the
        // database has just filled.
        EXPECT_EQ(c.face, default_dialog_contents_style.mouse_over_colour);
        EXPECT_EQ(c.text, default_dialog_contents_style.mouse_over_text_colour);
    }
    // The default styles are reset once more, so tests that run later start from the defaults.
    restore_default_styles();
}

// Every setup carries what the installer image it was packed from carries:
// an image with debug sections (".debug_*", ".zdebug*") packs with a warning
// on standard error that names their size and the way to a smaller setup;
// a stripped image, and sections that only look alike, pack without one.
TEST(PACK_TOOL, ImageWithDebugSectionsIsWarnedOf)
{
    TEMP_TREE tree;
    const std::string description = write_small_description(tree);
    write_font_folder(tree);
    const std::string stripped = tree.sub("stripped");
    // strip --strip-debug gives an image without debug sections to which each case adds one
    // section. The test cannot run where strip is missing.
    ASSERT_EQ(0, run_command("strip --strip-debug -o '" + stripped + "' '" + installer_program() + "'").first)
        << "strip is needed for this test";
    // The section contents are 4000 bytes, the debug size the warning must report for the two real
    // debug names.
    tree.write_file("section.bin", std::string(4000, 'd'));
    const struct
    {
        const char* what;
        const char* added;   // a section added to the stripped image; "" none
        long long debug_bytes;
    } cases[] = {
        {"stripped", "", 0},
        {"DWARF sections", ".debug_info", 4000},
        {"compressed DWARF sections", ".zdebug_line", 4000},
        {"a look-alike name", ".debugging_notes", 0},
        {"another look-alike", ".note.debug", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string image = stripped;
        // objcopy adds the named section, holding section.bin, to a copy of the stripped image.
        if (c.added[0] != '\0')
        {
            image = tree.sub(std::string("image") + c.added);
            ASSERT_EQ(0, run_command("objcopy --add-section '" + std::string(c.added) + "=" + tree.sub("section.bin") +
                                     "' '" + stripped + "' '" + image + "'")
                             .first);
        }
        // Standard error alone.
        const auto result = run_command("cd '" + tree.path() + "' && ('" + pack_program() + "' -f fonts -i '" + image +
                                        "' '" + description + "' setup >/dev/null)");
        EXPECT_EQ(0, result.first) << result.second;
        // The expected warning names the image path and its debug size in bytes.
        const std::string warning = "warning: " + image + ": the installer image carries " +
                                    std::to_string(c.debug_bytes) + " bytes of debug information";
        if (c.debug_bytes != 0)
        {
            EXPECT_NE(std::string::npos, result.second.find(warning)) << result.second;
            // The warning must also mention a Release build, as the way to a smaller setup.
            EXPECT_NE(std::string::npos, result.second.find("Release")) << result.second;
        }
        else
            EXPECT_EQ(std::string::npos, result.second.find("debug information")) << result.second;
        // The setup must be larger than the image it was built from, because the package follows
        // the image. It is deleted so the next case starts without one.
        EXPECT_GT(file_size(tree.sub("setup")), file_size(image));
        unlink(tree.sub("setup").c_str());
    }
    // The build's own image, when it has any, is named too.
    const int fd = open(installer_program().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    INT_U64 bytes = 0;
    EXPECT_TRUE(elf_debug_section_bytes(fd, static_cast<INT_U64>(file_size(installer_program())), &bytes));
    close(fd);
    // Whatever the build's own installer carries, a warning must appear exactly when
    // elf_debug_section_bytes finds debug bytes in it.
    EXPECT_EQ(bytes != 0, !debug_information_warning(installer_program()).empty());
}

// data/sample/link_fonts.sh makes exactly the file names the library loads
// (one holds a blank), each a link to the face the packing tool stands in
// with for that row.
TEST(PACK_TOOL, SampleFontLinksCarryTheLoadedNames)
{
    // One file is created for each face the script is expected to link to.
    TEMP_TREE tree;
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        tree.write_file(std::string("faces/") + stand_in_face(i), "face");
    // The sample script reads the faces from DEJAVU_FOLDER and takes the folder it fills as its
    // argument.
    const auto result = run_command("DEJAVU_FOLDER='" + tree.sub("faces") + "' sh '" + std::string(MARN_TEST_DATA) +
                                    "/../../data/sample/link_fonts.sh' '" + tree.sub("fonts") + "'");
    ASSERT_EQ(0, result.first) << result.second;
    std::set<std::string> expected;
    for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
    {
        const std::string name = builtin_font_file_name(i);
        expected.insert(name);
        // readlink does not terminate the target, so at most sizeof target - 1 bytes are read and
        // the returned length builds the string.
        char target[4096] = "";
        const ssize_t length = readlink(tree.sub("fonts/" + name).c_str(), target, sizeof target - 1);
        ASSERT_GT(length, 0) << name;
        // Each link must point to the full path of its row's face.
        EXPECT_EQ(tree.sub("faces/") + stand_in_face(i), std::string(target, static_cast<size_t>(length))) << name;
    }
    // The fonts folder must hold exactly the built-in file names, with nothing extra.
    EXPECT_EQ(expected, folder_names(tree.sub("fonts")));
}
