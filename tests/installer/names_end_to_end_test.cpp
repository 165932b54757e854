// Names beyond ASCII from the description to the desktop: the sample's pages
// with a description of its own whose file names, folders, language name,
// window title and shortcut titles hold "für", "a–b", "中文" and blanks,
// packed by the tool and installed as a person would under a private Xvfb.
#include <X11/Xatom.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/system_text.h"
#include "desktop_validator.h"
#include "folder_helpers.h"
#include "installer_driver.h"

namespace {

using namespace installer_driver;

// The names as the description gives them (UTF-8) and as they land on the disk.
const char* const names[] = {"plain.txt", "f\xC3\xBCr.txt", "a\xE2\x80\x93" "b.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt",
                             "two words.txt"};
// Every entry of names is installed into this folder, so the test expects each file at folder +
// "/" + folder_name + "/" + name.
const std::string folder_name = "donn\xC3\xA9" "es";              // every name above goes here
// This second folder receives plain.txt again under a different destination name, so one source
// file lands twice under two names.
const std::string other_folder = "\xE4\xB8\xAD\xE6\x96\x87";      // plain.txt again, as "für"
// The same title is used for both shortcuts; later the desktop and menu entries are found by a
// Name= line that holds it.
const std::string shortcut_title = "Cartes c\xC3\xA9lestes";
// This title is written into INSTALLER_TITLE and must come back byte for byte in the window's
// _NET_WM_NAME property.
const std::string window_title = "Noms f\xC3\xBCr \xE4\xB8\xAD\xE6\x96\x87";

// Only the first occurrence of from is replaced; when from is absent the text comes back
// unchanged, so a sample without the searched attribute keeps its own value.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The sample's description with these files and shortcuts, its skin and
// documents taken from the sample's folder, and its first language renamed.
std::string names_description()
{
    // allow_system_paths="no" with $USERAPP keeps the installation under the user's home, where
    // the test later looks for it.
    std::string installation = "<INSTALLATION name=\"standard\" allow_system_paths=\"no\" default_path=\"$USERAPP\">\n";
    for (const char* name : names)
        installation += std::string("<FILE src_name=\"") + name + "\" src_path_from_xml=\"sources\" "
                        "dest_path_from_inst_loc=\"$HERE/" + folder_name + "\"/>\n";
    // dest_name gives this copy a name that differs from its source name, and the copy has no
    // extension.
    installation += "<FILE src_name=\"plain.txt\" dest_name=\"f\xC3\xBCr\" src_path_from_xml=\"sources\" "
                    "dest_path_from_inst_loc=\"$HERE/" + other_folder + "\"/>\n";
    // The two shortcuts differ only in menu_section; the log shows the one without it as a desktop
    // shortcut and the one with it as a menu shortcut.
    installation += "<SHORTCUT type=\"application\" filename=\"f\xC3\xBCr.txt\" title=\"" + shortcut_title +
                    "\" path_from_inst_loc=\"$HERE/" + folder_name + "\"/>\n";
    installation += "<SHORTCUT type=\"application\" filename=\"f\xC3\xBCr.txt\" title=\"" + shortcut_title +
                    "\" menu_section=\"Jeux/\xC3\x89toiles\" path_from_inst_loc=\"$HERE/" + folder_name + "\"/>\n";
    installation += "</INSTALLATION>";

    // The sample's description is read whole. If the file cannot be read, the text is empty, the
    // finds below fail and an empty string is returned.
    std::ifstream stream(sample_folder() + "/sample.xml");
    std::stringstream whole;
    whole << stream.rdbuf();
    std::string text = whole.str();
    // Only the "standard" installation block is cut out, from its opening tag to the closing tag
    // after it. A missing tag gives an empty result, which the test rejects.
    const size_t start = text.find("<INSTALLATION name=\"standard\" allow_system_paths");
    const size_t end = text.find("</INSTALLATION>", start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    // The replaced span runs through the end of "</INSTALLATION>". For example, with start 100 and
    // end 400, 400 + 15 - 100 = 315 characters are replaced.
    text.replace(start, end + std::strlen("</INSTALLATION>") - start, installation);
    // The new app_string decides the folder that $USERAPP becomes; the test expects the files
    // under .marn-names in the home folder.
    text = replaced(text, "app_string=\"marn-sample\"", "app_string=\"marn-names\"");
    // The skin and docs paths are relative to $HERE in the sample, but this description is written
    // into the test tree, so they are made absolute against the sample's folder.
    text = replaced(text, "<SKIN path=\"$HERE/skin\"/>", "<SKIN path=\"" + sample_folder() + "/skin\"/>");
    // The default language name and the LANGUAGE element are renamed together so they still match;
    // the log's Language: line expects the new name.
    text = replaced(text, "default_language_name=\"English\"", "default_language_name=\"Fran\xC3\xA7" "ais\"");
    text = replaced(text, "<LANGUAGE name=\"English\">", "<LANGUAGE name=\"Fran\xC3\xA7" "ais\">");
    text = replaced(text, "<INSTALLER_TITLE string=\"Sample Setup\"/>",
                    "<INSTALLER_TITLE string=\"" + window_title + "\"/>");
    // Every path="docs" is rewritten. The search resumes where the replacement starts, and the
    // replacement begins with the absolute folder, so the same text is not matched twice.
    for (size_t at = text.find("path=\"docs\""); at != std::string::npos; at = text.find("path=\"docs\"", at))
        text.replace(at, std::strlen("path=\"docs\""), "path=\"" + sample_folder() + "/docs\"");
    return text;
}

// The fixture adds a reader for X properties of the installer window that the driver has found.
class NAMES_END_TO_END_TEST : public INSTALLER_DRIVER_TEST
{
protected:
    // The property's 8-bit bytes are returned only when its actual type is the named atom. Any
    // other type or format, or a failed read, gives "(missing)", which then shows up in the failed
    // expectation.
    std::string window_property(const char* name, const char* type)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string result = "(missing)";
        // Up to 1024 32-bit units are read, without deleting the property; a returned buffer is
        // always freed with XFree.
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType,
                               &actual, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            if (actual == XInternAtom(display, type, False) && format == 8)
                result.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return result;
    }
};

TEST_F(NAMES_END_TO_END_TEST, NamesArePackedInstalledLoggedAndShortcutInUtf8)
{
    // If the font-linking script fails, the test is skipped rather than failed, and the script's
    // log is shown in the skip message.
    if (run_program({"sh", sample_folder() + "/link_fonts.sh", tree.sub("fonts")}, tree.sub("pack.log")) != 0)
        GTEST_SKIP() << "fonts-dejavu-core is missing: " << tree.read_file("pack.log");
    const std::string description = names_description();
    ASSERT_FALSE(description.empty());
    tree.write_file("names.xml", description);
    // Each source file's contents name the file itself, so a file that lands under the wrong name
    // is caught by its contents and not only by its presence.
    for (const char* name : names)
        tree.write_file(std::string("sources/") + name, std::string("contents of ") + name + "\n");
    // The pack program takes the installer, the linked fonts and the rewritten description, and
    // writes a single setup program; on failure the assertion prints the pack log.
    ASSERT_EQ(0, run_program({pack_program(), "-i", installer_program(), "-f", tree.sub("fonts"), tree.sub("names.xml"),
                              tree.sub("names-setup")},
                             tree.sub("pack.log")))
        << tree.read_file("pack.log");
    // The packed setup is marked executable before it is launched.
    chmod(tree.sub("names-setup").c_str(), 0755);
    hand_over_home();
    start_installer(tree.sub("names-setup"));

    // The window manager's view of the window: its title in UTF-8, its class.
    EXPECT_EQ(window_title, window_property("_NET_WM_NAME", "UTF8_STRING"));
    // WM_CLASS holds its names one after another in a single property, so only the leading bytes
    // are compared with the setup's name.
    EXPECT_EQ("names-setup", window_property("WM_CLASS", "STRING").substr(0, std::strlen("names-setup")));
    // At least the dialog's size (600 x 440), no maximum: the window can be maximised.
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
    // Of the two flags, exactly PMinSize must be set: a minimum size is given and no maximum, so
    // nothing stops the window from being maximised.
    EXPECT_EQ(PMinSize, hints.flags & (PMinSize | PMaxSize));
    EXPECT_EQ(600, hints.min_width);
    EXPECT_EQ(440, hints.min_height);

    // The three clicks go through the language page, the licence page and the options page; the
    // last one starts the installation.
    click_to_next_page(language_x, language_y, "language");
    click_to_next_page(right_x, right_y, "Agree");
    click_to_next_page(right_x, right_y, "Install");

    // $USERAPP resolves to a folder named after the app_string that names_description sets, so the
    // installed tree and its log are looked for there.
    const std::string folder = home + "/.marn-names/bin";
    const std::string log_path = folder + "/install_log.txt";
    ASSERT_TRUE(install_completed(log_path))
        << "no completion line\n"
        << tree.read_file("installer.out");
    // After the completion line appears, a short pause comes before the clicks that move to the
    // last page and press Finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click_to_next_page(right_x, right_y, "Next");
    click(right_x, right_y);   // Finish
    // The installer process must end on its own after Finish, and its exit status must be zero.
    ASSERT_TRUE(wait_for([&] { return !child_running(); }, 30)) << "the installer did not end after Finish";
    EXPECT_EQ(0, exit_status) << tree.read_file("installer.out");

    // Each file under the same UTF-8 name, with its contents.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(std::string("contents of ") + name + "\n", read_whole_file(folder + "/" + folder_name + "/" + name));
    }
    EXPECT_EQ("contents of plain.txt\n", read_whole_file(folder + "/" + other_folder + "/f\xC3\xBCr"));
    // Nothing under another byte form: every name in the tree is UTF-8.
    std::vector<std::string> paths;
    walk(home, "", &paths);
    // Every path found under the home folder is converted with text_from_system_text, and the
    // result must not contain the fixed byte sequence searched for here.
    for (const std::string& path : paths)
        EXPECT_EQ(std::string::npos, text_from_system_text(path.c_str()).find("\x01,DC")) << path;

    // The log in UTF-8, in the order of the description.
    std::string expected_log = "Installed Files\n---------------\n\nLanguage: Fran\xC3\xA7" "ais\n"
                               "Settings: 1 0 $USERAPP\n\n";
    // The log lists the files in the order the description gives them: the five names, then the
    // renamed copy of plain.txt, then the two shortcut calls.
    for (const char* name : names)
        expected_log += "Installed \"" + folder + "/" + folder_name + "/" + name + "\"\n";
    expected_log += "Installed \"" + folder + "/" + other_folder + "/f\xC3\xBCr\"\n";
    // Each shortcut appears in the log as a call that names the target file, the title and the
    // installed folder; the menu call also carries the menu section.
    expected_log += "create_desktop_shortcut( 1, \"f\xC3\xBCr.txt\", \"\", \"" + shortcut_title +
                    "\", \"null\", \"\", \"" +
                    folder + "/" + folder_name + "\" );\n";
    expected_log += "create_os_menu_shortcut( 1, \"f\xC3\xBCr.txt\", \"\", \"" + shortcut_title +
                    "\", \"Jeux/\xC3\x89toiles\", \"null\", \"\", \"" + folder + "/" + folder_name + "\" );\n";
    expected_log += "Installation completed without any errors.\n";
    EXPECT_EQ(expected_log, read_whole_file(log_path));

    // The desktop entry and the menu entry (the real xdg-desktop-menu's copy).
    const std::string desktop_path = home + "/Desktop/Cartes_c_lestes.desktop";
    const std::string desktop = read_whole_file(desktop_path);
    EXPECT_NE(std::string::npos, desktop.find("\nName=" + shortcut_title + "\n")) << desktop;
    const std::string program = folder + "/" + folder_name + "/f\xC3\xBCr.txt";
    // The Exec line must start with the quoted full path of the installed program, followed by a
    // space.
    EXPECT_NE(std::string::npos, desktop.find("\nExec=\"" + program + "\" ")) << desktop;
    std::vector<std::string> entries = {desktop_path};
    const std::string applications = home + "/.local/share/applications";
    // Menu entries are found by their Name= line among all files in the applications folder, since
    // their file names are not fixed by this test.
    for (const std::string& name : folder_names(applications))
        if (read_whole_file(applications + "/" + name).find("\nName=" + shortcut_title + "\n") != std::string::npos)
            entries.push_back(applications + "/" + name);
    // The desktop entry plus exactly one menu entry make two; any other count means the menu entry
    // is missing or was written twice.
    EXPECT_EQ(2u, entries.size()) << "no menu entry named " << shortcut_title;
    // The validator runs only when its program is present and executable; each entry may produce
    // no diagnostics other than the ones unexpected_diagnostics lets through for this title.
    if (access(desktop_validation::validator, X_OK) == 0) {
        for (const std::string& entry : entries)
            EXPECT_EQ(std::vector<std::string>(), desktop_validation::unexpected_diagnostics(entry, shortcut_title))
                << read_whole_file(entry);
    }
}

} // namespace
