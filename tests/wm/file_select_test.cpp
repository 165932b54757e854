// WM_FILE_SELECT over a private folder tree under the test's home folder:
// rows per mode, sizes, results, the drive view, a link loop, an unreadable
// folder, the new-folder question and a folder of 10,000 entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../graphics/font_fixture.h"
#include "child_run.h"
#include "folder_helpers.h"
#include "core/system_text.h"
#include "core/folder_alias.h"
#include "platform/linux/file_system.h"
#include "graphics/font.h"
#include "graphics/text.h"
#include "test_support.h"
#include "wm/caption.h"
#include "wm/file_select.h"
#include "wm/floating_menu.h"
#include "wm/grid.h"
#include "wm/menu.h"
#include "wm/text_edit.h"
#include "wm/text_edit_dialog.h"
#include "menu_support.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

int results = 0;
PTR_INT_CAST last_result = 99;

ACTION_CODE record_result(WM_SCREEN_OBJECT*, void*, PTR_INT_CAST value)
{
    results++;
    last_result = value;
    return 0;
}

class FileSelectTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        menu_test::restore_default_styles();
        back_buffer.create(640, 480);
        make_manager();
        results = 0;
        last_result = 99;
        const std::string h = "home/";
        for (const char* name : {"alpha/inner", "beta dir", "\xC3\xBCn\xC3\xAF"})
            tree.make_folder(h + name);
        write_sized("home/a.txt", 1024);
        write_sized("home/b file.xml", 1536);
        write_sized("home/setup.xml", 0);
        write_sized("home/Zed.txt", 3);
        write_sized("home/.hidden", 1);
        // A sparse file of 5 GiB: its size passes 32 bits.
        const int fd = open(tree.sub("home/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, (off_t)5 << 30), 0);
        close(fd);
        ASSERT_EQ(symlink(tree.sub("home/alpha").c_str(), tree.sub("home/linkdir").c_str()), 0);
        ASSERT_EQ(symlink(tree.sub("home/nowhere").c_str(), tree.sub("home/dead").c_str()), 0);
        ASSERT_EQ(symlink(".", tree.sub("home/loop").c_str()), 0);
        tree.write_file("mounts", "/dev/sdb1 /media/stick vfat rw 0 0\n");
        drive_mounts_file_saved = drive_mounts_file;
        drive_mounts_file = mounts_path.assign(tree.sub("mounts")).c_str();
        home = existing_folder(tree.sub("home"));
    }

    void TearDown() override
    {
        if (selector != nullptr)
        {
            // Whatever the selector put up (the new-folder question) goes first.
            while (popup_list.count > 0)
            {
                WM_SCREEN_OBJECT* top = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(popup_list.tail));
                remove_popup(manager->current_area, top, top != selector, false);
            }
            delete selector;
            selector = nullptr;
        }
        drive_mounts_file = drive_mounts_file_saved;
        WM_TEST::TearDown();
        menu_test::restore_default_styles();
    }

    void write_sized(const std::string& relative, size_t size)
    {
        tree.write_file(relative, std::string(size, 'x'));
    }

    static FOLDER existing_folder(const std::string& path)
    {
        FOLDER f;
        EXPECT_TRUE(folder_set_if_directory(&f, path.c_str()));
        return f;
    }

    WM_FILE_SELECT* make(INT_U8 mode, const FOLDER& start, const char* name = nullptr, const char* extension = nullptr)
    {
        selector = WM_FILE_SELECT::construct_default_texts(-1, -1, 1, record_result, nullptr, nullptr, nullptr,
                                                           nullptr);
        add_popup(manager->current_area, selector, false);
        selector->open(mode, &start, name, extension);
        settle();
        return selector;
    }

    // Runs the selector's process so a pending rebuild happens.
    void settle()
    {
        mouse_x = mouse_y = -1;
        mouse_buttons = 0;
        selector->process();
    }

    std::vector<std::string> names(INT_S16 column = 1)
    {
        std::vector<std::string> out;
        for (INT_S32 r = 0; r < selector->file_grid->row_count; r++)
        {
            WM_SCREEN_OBJECT* cell = selector->file_grid->get_cell(column, r);
            out.push_back(cell != nullptr && (cell->type_flags & WM_TYPE_BUTTON) ? static_cast<WM_BUTTON*>(cell)->text
                                                                                : "?");
        }
        return out;
    }

    INT_S32 row_of(const std::string& name)
    {
        const std::vector<std::string> all = names();
        for (size_t i = 0; i < all.size(); i++)
            if (all[i] == name)
                return (INT_S32)i;
        return -1;
    }

    // What a click on the row's name cell does.
    void press_row(INT_S32 row)
    {
        WM_SCREEN_OBJECT* cell = selector->file_grid->get_cell(1, row);
        ASSERT_NE(cell, nullptr);
        WM_FILE_SELECT::on_button(cell, cell->user_pointer, cell->user_value);
        settle();
    }

    // The entries of the home folder on the disk, in byte order.
    std::vector<std::string> home_entries() const
    {
        const std::set<std::string> names = folder_names(tree.sub("home"));
        return std::vector<std::string>(names.begin(), names.end());
    }

    std::vector<std::string> menu_items()
    {
        std::vector<std::string> out;
        WM_FLOATING_MENU* popup = selector->location_menu->popup;
        for (INT_S32 r = 0; r < popup->row_count; r++)
            out.push_back(popup->get_item(r) != nullptr ? popup->get_item(r)->text : "?");
        return out;
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    FOLDER home;
    std::string mounts_path;
    const char* drive_mounts_file_saved = nullptr;
    WM_FILE_SELECT* selector = nullptr;
};

// The folder made as "\xC3\xBCn\xC3\xAF" on the disk is listed as a library text.
const char* const FOLDERS[] = {"alpha", "beta dir", "linkdir", "loop", "\xFCn\xEF"};

}   // namespace

TEST_F(FileSelectTest, RowsPerModeFoldersThenFilesInByteOrder)
{
    struct CASE
    {
        INT_U8 mode;
        const char* extension;
        std::vector<std::string> files;
    };
    const CASE cases[] = {
        {1, nullptr, {"Zed.txt", "a.txt", "b file.xml", "big.bin", "setup.xml"}},
        {2, ".xml", {"b file.xml", "setup.xml"}},
        {3, nullptr, {}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE((int)c.mode);
        make(c.mode, home, nullptr, c.extension);
        std::vector<std::string> expected = {".."};
        expected.insert(expected.end(), std::begin(FOLDERS), std::end(FOLDERS));
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(names(), expected) << "hidden and dangling entries are absent";
        EXPECT_EQ(selector->row_count, (INT_S32)expected.size());
        EXPECT_STREQ(selector->get_title_text(),
                     c.mode == 1 ? "Select a File" : c.mode == 2 ? "Select a New File" : "Select a Folder");
        EXPECT_STREQ(selector->location_caption->text.value.text, "Location:");
        EXPECT_STREQ(selector->hint_caption->text.value.text,
                     c.mode == 1   ? "Select an existing file."
                     : c.mode == 2 ? "Select a new or existing file."
                                   : "Select an existing folder.");
        EXPECT_EQ(selector->new_folder_button->enabled, c.mode != 1);
        EXPECT_EQ(selector->ok_button->enabled, c.mode == 3) << "files need a name first";
        EXPECT_EQ(selector->name_box->enabled, c.mode == 2);
        EXPECT_EQ(menu_items(), std::vector<std::string>({"Home", "My Computer"}));
        EXPECT_STREQ(selector->location_menu->text, "Home");
        remove_popup(manager->current_area, selector, false, false);
        delete selector;
        selector = nullptr;
    }
}

TEST_F(FileSelectTest, SizeColumnTakesSixtyFourBitSizes)
{
    make(1, home);
    const std::vector<std::string> sizes = names(2);
    EXPECT_EQ(sizes[(size_t)row_of("a.txt")], "1024.0 b");
    EXPECT_EQ(sizes[(size_t)row_of("b file.xml")], "1.5 k");
    EXPECT_EQ(sizes[(size_t)row_of("big.bin")], "5.0 G");
    EXPECT_STREQ(file_size_text(1025), "1.0 k");
    EXPECT_STREQ(file_size_text((INT_U64)1 << 20), "1024.0 k");
    EXPECT_STREQ(file_size_text(((INT_U64)1 << 20) + 1), "1.0 M");
}

TEST_F(FileSelectTest, ResultsPerMode)
{
    struct CASE
    {
        INT_U8 mode;
        const char* name;
        const char* extension;
        const char* typed;   // set in the name box after opening, or null
        const char* expected;
    };
    const CASE cases[] = {
        {1, "a.txt", nullptr, nullptr, "a.txt"},
        {2, nullptr, ".xml", "setup", "setup.xml"},
        {2, nullptr, ".xml", "setup.xml", "setup.xml"},
        {2, nullptr, nullptr, "\xC3\xBCn name", "\xC3\xBCn name"},
        {3, "ignored", nullptr, nullptr, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.expected);
        make(c.mode, home, c.name, c.extension);
        if (c.typed != nullptr)
            selector->name_box->set_text(c.typed);
        FOLDER out;
        MARN_STRING name("junk");
        ASSERT_TRUE(selector->get_result(&out, &name));
        EXPECT_STREQ(out.path, home.path);
        EXPECT_STREQ(name.text != nullptr ? name.text : "", c.expected);
        char small[5];
        ASSERT_TRUE(selector->get_result(&out, small, sizeof small));
        EXPECT_EQ(std::string(small), std::string(c.expected).substr(0, 4)) << "bounded";
        remove_popup(manager->current_area, selector, false, false);
        delete selector;
        selector = nullptr;
    }
    // A default name that is listed is highlighted.
    make(1, home, "a.txt");
    EXPECT_EQ(selector->selected_row, row_of("a.txt"));
    EXPECT_TRUE(selector->file_grid->rows[row_of("a.txt")]->highlighted);
}

TEST_F(FileSelectTest, FileRowFillsTheNameAndOkAndCancelCallBack)
{
    make(1, home);
    EXPECT_FALSE(selector->ok_button->enabled);
    press_row(row_of("Zed.txt"));
    EXPECT_STREQ(selector->name_box->text.text, "Zed.txt");
    EXPECT_TRUE(selector->ok_button->enabled);
    EXPECT_EQ(selector->selected_row, row_of("Zed.txt"));
    WM_FILE_SELECT::on_button(selector->ok_button, reinterpret_cast<void*>(1), (PTR_INT_CAST)selector);
    EXPECT_EQ(results, 1);
    EXPECT_EQ(last_result, 1u);
    EXPECT_EQ(selector->user_value, 1u);
    WM_FILE_SELECT::on_button(selector->cancel_button, reinterpret_cast<void*>(2), (PTR_INT_CAST)selector);
    EXPECT_EQ(last_result, 0u);
    // Entering a folder in mode 1 empties the name; ".." goes up again.
    press_row(row_of("alpha"));
    EXPECT_STREQ(selector->folder.path, tree.sub("home/alpha").c_str());
    EXPECT_STREQ(selector->name_box->text.text != nullptr ? selector->name_box->text.text : "", "");
    EXPECT_EQ(menu_items(), std::vector<std::string>({"alpha", "Home", "My Computer"}));
    press_row(0);
    EXPECT_STREQ(selector->folder.path, home.path);
}

// The chooser shows the disk's UTF-8 names with their characters (library
// texts), enters them under their bytes and gives the folder back as it is.
TEST_F(FileSelectTest, NamesBeyondAsciiAreListedAndEnteredAsOnTheDisk)
{
    const struct
    {
        const char* on_disk;
        const char* listed;
    } cases[] = {
        {"a\xE2\x80\x93" "b", "a\x01,2013\x01" "b"},
        {"f\xC3\xBCr", "f\xFCr"},
        {"stray\xFF", "stray\x01,DCFF\x01"},
        {"two words", "two words"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "\x01,4E2D,6587\x01"},
    };
    std::vector<std::string> expected = {".."};
    for (const auto& c : cases) {
        tree.make_folder(std::string("names/") + c.on_disk);
        expected.push_back(c.listed);
    }
    const FOLDER names_folder = existing_folder(tree.sub("names"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on_disk);
        make(3, names_folder);
        EXPECT_EQ(names(), expected) << "in the disk's byte order";
        press_row(row_of(c.listed));
        EXPECT_EQ(std::string(selector->folder.path), tree.sub(std::string("names/") + c.on_disk));
        EXPECT_STREQ(selector->location_menu->text, c.listed);
        EXPECT_EQ(menu_items().front(), c.listed);
        FOLDER out;
        MARN_STRING name;
        ASSERT_TRUE(selector->get_result(&out, &name));
        EXPECT_STREQ(out.path, selector->folder.path);
        remove_popup(manager->current_area, selector, false, false);
        delete selector;
        selector = nullptr;
    }
}

TEST_F(FileSelectTest, ParentRowAtTheTopLeadsToTheDriveView)
{
    make(2, home, "name");
    EXPECT_TRUE(selector->ok_button->enabled);
    press_row(0);
    EXPECT_TRUE(selector->at_my_computer);
    EXPECT_FALSE(selector->ok_button->enabled);
    EXPECT_FALSE(selector->new_folder_button->enabled);
    EXPECT_EQ(menu_items(), std::vector<std::string>({"My Computer"}));
    EXPECT_STREQ(selector->location_menu->text, "My Computer");
    const std::vector<std::string> drives = names();
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[0], "Home");
    EXPECT_EQ(drives[1], "File System");
    // A drive row leads back into the folder view.
    press_row(0);
    EXPECT_FALSE(selector->at_my_computer);
    EXPECT_STREQ(selector->folder.path, home.path);
    EXPECT_TRUE(selector->new_folder_button->enabled);
}

TEST_F(FileSelectTest, LinkLoopIsEnteredUntilTheSystemRefuses)
{
    make(3, home);
    size_t steps = 0;
    for (; steps < 1000; steps++)
    {
        const std::string before = selector->folder.path;
        // The system stops following links (40 deep on Linux) before the
        // path text fills: the loop's row is then no longer listed.
        const INT_S32 row = row_of("loop");
        if (row <= 0)
            break;
        press_row(row);
        if (before == selector->folder.path)
            break;
        EXPECT_EQ(std::string(selector->folder.path), before + "/loop");
    }
    EXPECT_LT(steps, 1000u) << "refused in the end";
    EXPECT_LT(strlen(selector->folder.path), (size_t)FOLDER_PATH_SIZE);
    EXPECT_GE(steps, 30u);
    // The parent row still leads back up.
    const std::string deepest = selector->folder.path;
    press_row(0);
    EXPECT_EQ(std::string(selector->folder.path), deepest.substr(0, deepest.size() - 5));
}

TEST_F(FileSelectTest, UnreadableFolderShowsOnlyTheParentRow)
{
    tree.make_folder("home/locked/secret");
    const FOLDER locked = existing_folder(tree.sub("home/locked"));
    chmod(tree.sub("home/locked").c_str(), 0);
    // The way down stays open to others; only the folder itself is shut.
    chmod(tree.path().c_str(), 0755);
    chmod(tree.sub("home").c_str(), 0755);
    // Root reads every folder: the check runs in a child without root.
    CHILD_RUN run = run_in_child([&]() -> int {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 3;
        make(1, locked);
        const bool only_parent = selector->row_count == 1 && names() == std::vector<std::string>({".."});
        remove_popup(manager->current_area, selector, false, false);
        delete selector;
        selector = nullptr;
        return only_parent ? 0 : 1;
    });
    chmod(tree.sub("home/locked").c_str(), 0755);
    EXPECT_EQ(run.status, 0);
}

TEST_F(FileSelectTest, NewFolderFlagZeroHidesTheButton)
{
    selector = WM_FILE_SELECT::construct_default_texts(-1, -1, 1, record_result, nullptr, nullptr, nullptr, nullptr);
    add_popup(manager->current_area, selector, false);
    EXPECT_EQ(selector->new_folder_allowed, 1);
    selector->new_folder_allowed = 0;
    for (INT_U8 mode : {1, 2, 3})
    {
        selector->open(mode, &home, nullptr, nullptr);
        settle();
        EXPECT_FALSE(selector->new_folder_button->visible);
        EXPECT_FALSE(selector->new_folder_button->enabled);
    }
    WM_FILE_SELECT::on_button(selector->new_folder_button, reinterpret_cast<void*>(3), (PTR_INT_CAST)selector);
    EXPECT_EQ(popup_list.count, 1) << "no question";
}

// The new-folder question's OK is there only for a name that makes a
// folder: not while the name is empty, blanks alone, "." or "..", nor for a
// name longer than the file system takes (255 bytes in UTF-8, the form mkdir
// sees). Answered all the same (as by Return), such a name leaves the
// question waiting, and no folder is made.
TEST_F(FileSelectTest, NewFolderIsMadeAndEnteredAndOkWaitsForANameThatMakesOne)
{
    make(2, home);
    // Typed names at the limit: the field holds 256 bytes of library text,
    // where e-acute is the one byte 0xE9; on the disk it is two.
    const std::string ascii_255(255, 'n'), ascii_256(256, 'n');
    const std::string latin_255 = std::string(127, '\xE9') + "n", latin_256(128, '\xE9');
    std::string latin_255_made = "/";
    for (int i = 0; i < 127; i++)
        latin_255_made += "\xC3\xA9";
    latin_255_made += "n";
    const std::string ascii_255_made = "/" + ascii_255;
    struct CASE
    {
        const char* name;              // typed
        PTR_INT_CAST answer;
        bool ok_available;
        const char* expected_folder;   // relative to home, "" home itself; null: the question still waits
    };
    const CASE cases[] = {
        {".", 1, false, nullptr},
        {"..", 1, false, nullptr},
        {"", 1, false, nullptr},
        {" ", 1, false, nullptr},
        {"  ", 1, false, nullptr},
        {ascii_256.c_str(), 1, false, nullptr},
        {latin_256.c_str(), 1, false, nullptr},
        {"kept out", 0, true, ""},
        {"made here", 1, true, "/made here"},
        {" x", 1, true, "/ x"},
        {ascii_255.c_str(), 1, true, ascii_255_made.c_str()},
        {latin_255.c_str(), 1, true, latin_255_made.c_str()},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.name + "\" (" + std::to_string(system_text_from_text(c.name).size()) +
                     " bytes in UTF-8)");
        const std::vector<std::string> entries_before = home_entries();
        memcpy(selector->folder.path, home.path, FOLDER_PATH_SIZE);
        const INT_S32 before = popup_list.count;
        WM_FILE_SELECT::on_button(selector->new_folder_button, reinterpret_cast<void*>(3), (PTR_INT_CAST)selector);
        ASSERT_EQ(popup_list.count, before + 1);
        WM_SCREEN_OBJECT* top = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(popup_list.tail));
        ASSERT_TRUE(top->type_flags & WM_TYPE_TEXT_EDIT_DIALOG);
        WM_TEXT_EDIT_DIALOG* question = static_cast<WM_TEXT_EDIT_DIALOG*>(top);
        EXPECT_STREQ(question->get_title_text(), "New Folder");
        EXPECT_STREQ(question->prompt->text.value.text, "Enter new folder name");
        EXPECT_EQ(question->text_edit->filter, &WM_TEXT_EDIT::accept_char);
        EXPECT_FALSE(question->ok_button->enabled) << "no name yet";
        for (const char* p = c.name; *p != 0; p++)
        {
            key_queue_push((INT_U8)*p);
            question->text_edit->process();
        }
        EXPECT_STREQ(question->text_edit->text.text, c.name);
        EXPECT_EQ(question->ok_button->enabled != 0, c.ok_available);
        question->user_value = c.answer;
        WM_FILE_SELECT::on_button(question, reinterpret_cast<void*>(3), c.answer);
        EXPECT_EQ(question->close_result, c.expected_folder != nullptr ? 1 : 0);
        remove_popup(manager->current_area, question, true, false);
        settle();
        EXPECT_EQ(std::string(selector->folder.path),
                  std::string(home.path) + (c.expected_folder != nullptr ? c.expected_folder : ""));
        if (c.expected_folder == nullptr || c.answer == 0)
        {
            EXPECT_EQ(home_entries(), entries_before) << "a folder was made";
        }
    }
    EXPECT_TRUE(is_directory(tree.sub("home/made here").c_str()));
    EXPECT_TRUE(is_directory(tree.sub("home/ x").c_str()));
    EXPECT_TRUE(is_directory(tree.sub("home" + ascii_255_made).c_str()));
    EXPECT_TRUE(is_directory(tree.sub("home" + latin_255_made).c_str()));
    EXPECT_FALSE(tree.exists("home/kept out"));
    EXPECT_FALSE(tree.exists("home/ "));
    EXPECT_FALSE(tree.exists("home/  "));
}

// The decision behind the question's OK, on names at the file system's
// limit in the form mkdir sees: 255 bytes of UTF-8 make a folder (and mkdir
// makes it), 256 do not (mkdir refuses them). A letter above U+00FF takes
// five bytes of the field's library text (",0416" in a run), so the field,
// which holds 256 bytes, cannot hold 128 Cyrillic letters, nor 127 and one
// more: such names reach the decision only here.
TEST_F(FileSelectTest, NewFolderNameIsJudgedInUtf8AgainstTheLongestNameOfTheFolder)
{
    const auto run = [](const char* group, int count) {
        std::string text = "\x01";
        for (int i = 0; i < count; i++)
            text += group;
        return text + "\x01";
    };
    const struct
    {
        const char* what;
        std::string name;       // library text
        size_t utf8_bytes;
        bool makes;
    } rows[] = {
        {"255 ASCII letters", std::string(255, 'n'), 255, true},
        {"256 ASCII letters", std::string(256, 'n'), 256, false},
        {"127 Cyrillic letters and 1 ASCII", run(",0416", 127) + "n", 255, true},
        {"128 Cyrillic letters", run(",0416", 128), 256, false},
        {"127 e-acute and 1 ASCII", std::string(127, '\xE9') + "n", 255, true},
        {"128 e-acute", std::string(128, '\xE9'), 256, false},
        {"85 CJK letters (3 bytes each)", run(",4E2D", 85), 255, true},
        {"86 CJK letters", run(",4E2D", 86), 258, false},
        {"63 faces above U+FFFF (4 bytes each) and 3 ASCII", run(",D83D,DE00", 63) + "nnn", 255, true},
        {"64 faces above U+FFFF", run(",D83D,DE00", 64), 256, false},
        {"blanks alone, still", std::string(255, ' '), 255, false},
        {"\"..\", still", "..", 2, false},
    };
    FOLDER missing;
    ASSERT_TRUE(folder_set_if_directory(&missing, tree.sub("home").c_str()));
    strcat(missing.path, "/not there");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(system_text_from_text(row.name.c_str()).size(), row.utf8_bytes);
        EXPECT_EQ(WM_FILE_SELECT::makes_new_folder(row.name.c_str(), &home), row.makes);
        // A folder whose file system does not tell (or no folder): 255 bytes.
        EXPECT_EQ(WM_FILE_SELECT::makes_new_folder(row.name.c_str(), &missing), row.makes);
        EXPECT_EQ(WM_FILE_SELECT::makes_new_folder(row.name.c_str(), nullptr), row.makes);
        if (row.name[0] != ' ' && row.name[0] != '.')
        {
            // The system's own verdict agrees.
            FOLDER made = home;
            EXPECT_EQ(folder_enter_subfolder(&made, row.name.c_str(), 1), row.makes);
        }
    }
    make(2, home);
    WM_FILE_SELECT::on_button(selector->new_folder_button, reinterpret_cast<void*>(3), (PTR_INT_CAST)selector);
    WM_SCREEN_OBJECT* top = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(popup_list.tail));
    ASSERT_TRUE(top->type_flags & WM_TYPE_TEXT_EDIT_DIALOG);
    const WM_TEXT_EDIT_DIALOG* question = static_cast<WM_TEXT_EDIT_DIALOG*>(top);
    EXPECT_EQ(question->text_edit->max_length, 256);
    EXPECT_GT(run(",0416", 127).size() + 1, (size_t)question->text_edit->max_length);
}

// The new-folder question takes the keys as every box does: the focus goes
// into it, Escape answers its Cancel when the chooser's Cancel has it, and
// the "New Folder" button behind drops its focus look, so one control at a
// time looks focused.
TEST_F(FileSelectTest, EscapeCancelsTheNewFolderQuestionAndOneControlLooksFocused)
{
    constexpr INT_U32 ESCAPE = 65307;
    constexpr ARGB_COLOUR FOCUS_LOOK = 0xFF20C0F0;
    make(3, home);
    // What an owner does: Escape presses the chooser's Cancel, and the
    // focus shows in the buttons' mouse-over look.
    selector->cancel_button->set_hot_key(ESCAPE);
    WM_BUTTON* new_folder = selector->new_folder_button;
    new_folder->mouse_over_colour = FOCUS_LOOK;
    const auto frame = [this] {
        manager->run_frame(0);
        clock_now += 100;
    };
    // The boxes slide in and out: frames until they have.
    const auto frames = [&] {
        for (int i = 0; i < 30; i++)
            frame();
    };
    const auto tap = [&](INT_U32 keysym) {
        KEYBOARD_INFO::set_last_keysym_with_modifiers(keysym, KEY_MODIFIERS_KNOWN);
        frames();
    };
    // A point of the button's face beside its label.
    const auto face = [&] { return pixel((INT_S16)(new_folder->x + 3), (INT_S16)(new_folder->y + 3)); };
    frames();
    new_folder->set_focus();
    frame();
    ASSERT_EQ(face(), FOCUS_LOOK);

    tap(WM_KEY_RETURN);
    WM_SCREEN_OBJECT* top = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(popup_list.tail));
    ASSERT_TRUE(top->type_flags & WM_TYPE_TEXT_EDIT_DIALOG) << "Return opened the question";
    WM_TEXT_EDIT_DIALOG* question = static_cast<WM_TEXT_EDIT_DIALOG*>(top);
    EXPECT_EQ(focus_object, question->text_edit);
    EXPECT_NE(face(), FOCUS_LOOK) << "the button behind the question still looks focused";

    question->text_edit->set_text("kept out");
    tap(ESCAPE);
    EXPECT_FALSE(popup_list_contains(question)) << "Escape left the question open";
    EXPECT_FALSE(tree.exists("home/kept out"));
    EXPECT_EQ(results, 0) << "the chooser itself was answered";
    EXPECT_TRUE(popup_list_contains(selector));
    EXPECT_EQ(focus_object, new_folder) << "the focus comes back to the button";
    EXPECT_EQ(face(), FOCUS_LOOK);
}

TEST_F(FileSelectTest, MissingIconsStayEmptyAndRowsStillWork)
{
    make(1, home);
    for (INT_U8 i = 0; i < FILE_SELECT_ICON_COUNT; i++)
        EXPECT_EQ(file_select_icons[i].width, 0) << file_select_icon_names[i];
    WM_SCREEN_OBJECT* icon = selector->file_grid->get_cell(0, row_of("alpha"));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->type_flags & WM_TYPE_IMAGE);
    press_row(row_of("alpha"));
    EXPECT_STREQ(selector->folder.path, tree.sub("home/alpha").c_str());
    EXPECT_EQ(names(), std::vector<std::string>({"..", "inner"}));
}

TEST_F(FileSelectTest, TenThousandEntriesAreAllListed)
{
    tree.make_folder("home/many");
    for (int i = 0; i < 10000; i++)
    {
        char name[32];
        snprintf(name, sizeof name, "home/many/f%05d", i);
        const int fd = open(tree.sub(name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    make(1, existing_folder(tree.sub("home/many")));
    EXPECT_EQ(selector->row_count, 10001);
    EXPECT_EQ(selector->file_grid->row_count, 10001);
    const std::vector<std::string> all = names();
    EXPECT_EQ(all[1], "f00000");
    EXPECT_EQ(all[10000], "f09999");
}

// The list is drawn in its own style's foreground (on that style's
// background), and the top row gives each caption the room its text needs,
// so a long hint does not run under the location caption.
TEST_F(FileSelectTest, ListAndTopRowReadOnTheirOwnStyles)
{
    back_buffer.create(640, 480);
    back_buffer.font = 60;   // unloaded: one pixel per byte
    drawing_target = &back_buffer;
    WM_STYLE_SET list_style;
    list_style.copy(&default_dialog_contents_style);
    list_style.fg_colour = 0xFFE0E0E0;
    list_style.bg_colour = 0xFF101010;
    selector = new WM_FILE_SELECT(-1, -1, 500, 350, nullptr, nullptr, nullptr, &list_style, nullptr, 1, record_result,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    add_popup(manager->current_area, selector, false);
    selector->open(3, &home, nullptr, nullptr);
    const std::string hint(280, 'h');
    selector->hint_caption->set_text(hint.c_str(), false);
    selector->location_caption->set_text("Places", false);
    settle();

    ASSERT_GT(selector->file_grid->row_count, 1);
    WM_SCREEN_OBJECT* name = selector->file_grid->get_cell(1, 1);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(name->type_flags & WM_TYPE_BUTTON);
    EXPECT_EQ(0xFFE0E0E0u, static_cast<WM_BUTTON*>(name)->text_colour);

    // Cells are placed where the row lays them out when it is painted.
    const GRID_ROW* top = selector->top_row->rows[0];
    INT_S16 hint_x1, hint_y1, hint_x2, hint_y2, where_x1, where_y1, where_x2, where_y2;
    top->get_cell_rect(0, false, &hint_x1, &hint_y1, &hint_x2, &hint_y2);
    top->get_cell_rect(1, false, &where_x1, &where_y1, &where_x2, &where_y2);
    EXPECT_GE(hint_x2 - hint_x1 + 1, 280) << "the hint is cut";
    const INT_S32 places_x1 = where_x1 + (where_x2 - where_x1 + 1 - 6) / 2;
    EXPECT_LT(hint_x1 + 280, places_x1) << "the hint runs into \"Places\"";
}

namespace
{

std::vector<INT_S32> characters_of(const char* text)
{
    std::vector<INT_S32> out;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    bool in_run = false;
    for (INT_S32 c = next_text_character(&cursor, &in_run); c >= 0; c = next_text_character(&cursor, &in_run))
        out.push_back(c);
    return out;
}

}   // namespace

// In a real face, a chooser of the default size over long, accented and
// Cyrillic names: the name column takes at least half of the list, every
// name shows whole or its start and "…" (never a glyph cut at the column's
// edge), the dates fit their column, the top row's captions do not run into
// each other, and a shortened row still leads into its folder.
TEST_F(FileSelectTest, LongNamesShowTheirStartAndTheMarkInAListOfHalfTheWidth)
{
    tree.make_folder("app/data/fonts");
    ASSERT_EQ(0, symlink(DEJAVU_SANS, tree.sub("app/data/fonts/" + std::string(builtin_font_file_name(10))).c_str()));
    FOLDER base;
    snprintf(base.path, sizeof base.path, "%s", tree.sub("app").c_str());
    set_base_path(&base, "");
    font_system_start();
    ASSERT_EQ(1, font_loaded(10));
    back_buffer.font = 10;
    back_buffer.char_width = back_buffer.char_height = 18;
    drawing_target = &back_buffer;

    const char* const on_disk[] = {
        "Photographs of the southern hemisphere 2019-2024",
        "Mes Documents \xC3\xA0 classer \xE2\x80\x94 \xC3\xA9t\xC3\xA9 prochain",
        "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B \xD0\xBF\xD0\xBE "
        "\xD0\xB7\xD0\xB2\xD1\x91\xD0\xB7\xD0\xB4\xD0\xBD\xD1\x8B\xD0\xBC \xD0\xBA\xD0\xB0\xD1\x82\xD0\xB0"
        "\xD0\xBB\xD0\xBE\xD0\xB3\xD0\xB0\xD0\xBC \xD0\xBE\xD0\xB1\xD1\x81\xD0\xB5\xD1\x80\xD0\xB2\xD0\xB0"
        "\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD0\xB8",
        "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0",
        "Bureau",
    };
    for (const char* name : on_disk)
        tree.make_folder(std::string("long/") + name);
    make(3, existing_folder(tree.sub("long")));
    // The installer's Russian captions: "Choose the installation folder", "Places".
    selector->hint_caption->set_text(
        text_from_system_text("\xD0\x92\xD1\x8B\xD0\xB1\xD0\xB5\xD1\x80\xD0\xB8\xD1\x82\xD0\xB5 \xD0\xBF\xD0\xB0"
                              "\xD0\xBF\xD0\xBA\xD1\x83 \xD1\x83\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2"
                              "\xD0\xBA\xD0\xB8")
            .c_str(),
        false);
    selector->location_caption->set_text(
        text_from_system_text("\xD0\x9C\xD0\xB5\xD1\x81\xD1\x82\xD0\xB0").c_str(), false);
    selector->rebuild = 1;
    settle();

    auto button_room = [](const WM_BUTTON* button) { return (INT_S32)button->width - button->left_gap - button->right_gap; };
    auto width_in = [](const WM_BUTTON* button, const char* text) {
        return text_width(drawing_target, button->font_id, (INT_U16)button->font_x_size, (INT_U16)button->font_y_size,
                          text, (INT_U32)-1, 0);
    };
    ASSERT_EQ(selector->file_grid->row_count, 1 + (INT_S32)(sizeof on_disk / sizeof on_disk[0]));
    int shortened = 0;
    for (INT_S32 r = 1; r < selector->file_grid->row_count; r++)
    {
        WM_BUTTON* cells[4] = {};
        INT_S32 row_width = 0;
        for (INT_S16 c = 0; c < 4; c++)
        {
            WM_SCREEN_OBJECT* cell = selector->file_grid->get_cell(c, r);
            ASSERT_NE(cell, nullptr);
            row_width += cell->width;
            if (cell->type_flags & WM_TYPE_BUTTON)
                cells[c] = static_cast<WM_BUTTON*>(cell);
        }
        ASSERT_NE(cells[1], nullptr);
        ASSERT_NE(cells[3], nullptr);
        const std::vector<INT_S32> shown = characters_of(cells[1]->text);
        SCOPED_TRACE(system_text_from_text(cells[1]->text));
        EXPECT_GE(2 * cells[1]->width + 2, row_width) << "the name column has less than half of the list";
        for (INT_S16 c = 1; c <= 3; c++)
            EXPECT_LE(width_in(cells[c], cells[c]->text), button_room(cells[c])) << "column " << c << " cuts a glyph";
        EXPECT_EQ(characters_of(cells[3]->text).back() != 0x2026, true) << "the date is shortened";
        // Shown whole, or its start and the mark.
        bool whole = false;
        for (const char* name : on_disk)
            whole = whole || text_from_system_text(name) == cells[1]->text;
        if (whole)
            continue;
        shortened++;
        ASSERT_GE(shown.size(), 11u);
        EXPECT_EQ(shown.back(), 0x2026);
        bool starts_a_name = false;
        for (const char* name : on_disk)
        {
            const std::vector<INT_S32> listed = characters_of(text_from_system_text(name).c_str());
            starts_a_name = starts_a_name ||
                            (listed.size() > shown.size() - 1 &&
                             std::equal(shown.begin(), shown.end() - 1, listed.begin()));
        }
        EXPECT_TRUE(starts_a_name);
    }
    EXPECT_GT(shortened, 0) << "no name was too long: the case shows nothing";

    // The top row: hint, location caption and menu each in their own room.
    const WM_SCRIPT* hint = selector->hint_caption;
    const WM_SCRIPT* where = selector->location_caption;
    const INT_S32 hint_right =
        hint->x + hint->left_gap + text_width(drawing_target, (INT_U8)hint->font_slot, hint->char_width,
                                              hint->char_height, hint->text.value.text, (INT_U32)-1, 0);
    const INT_S32 where_text = text_width(drawing_target, (INT_U8)where->font_slot, where->char_width,
                                          where->char_height, where->text.value.text, (INT_U32)-1, 0);
    const INT_S32 where_left = where->x + (where->width - where_text) / 2;
    EXPECT_LT(hint_right, where_left) << "the hint runs into the location caption";
    EXPECT_LE(hint_right, hint->x + hint->width);
    EXPECT_LT(where_left + where_text, selector->location_menu->x) << "the location caption runs into the menu";

    // A shortened row leads into its folder by its whole name (rows in the
    // disk's byte order: the Cyrillic names last, the long one first).
    press_row(4);
    EXPECT_EQ(tree.sub(std::string("long/") + on_disk[2]), selector->folder.path);
    font_system_shutdown();
    clear_base_path();
}
