#pragma once
// The installer's pages in a real window on a private X server: the global
// database filled by the test, the page manager, the byte-measured stand-in
// font of the back buffer (one pixel per byte, nothing drawn) and real X input
// (XTEST) where a user would click.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../platform/linux/x_test_server.h"
#include "core/package.h"
#include "core/seams.h"
#include "database.h"
#include "default_styles.h"
#include "graphics/moving_background.h"
#include "install_dialog.h"
#include "install_page.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "test_support.h"
#include "wm/confirm.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/grid.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"
#include "wm/style_set.h"

namespace install_pages_test
{

// A slot no test loads: text measures one pixel per byte.
constexpr INT_U8 BYTE_FONT = 60;

inline INT_U32 clock_now = 1000;
inline INT_U32 fixed_clock() { return clock_now; }

// The language texts read "L<language> <identifier>".
inline std::string text_of(int language, LANGUAGE_TEXT_ID id)
{
    return "L" + std::to_string(language) + " " + language_text_names[id];
}

// Fills the global database: a 400 x 300 window, a 300 x 220 dialog at
// (20, 20), the static background, no desktop requirement.
inline void fill_pages_database(int languages, int installations)
{
    DATABASE& db = installer_database;
    db.clear();
    db.WINDOW = {400, 300, 0, 0};
    db.DIALOG = {20, 20, 300, 220, 10, 1};
    db.EXIT = {-1, -1, 240, 150, 1};
    db.ABOUT = {-1, -1, 260, 200, 1};
    db.FILE_SELECT = {5, 5, 390, 290, 0, 1};
    db.BACKGROUND.speed = 0;
    if (installations > 0) {
        db.install_sz = (INT_U16)installations;
        db.installations = new INSTALLATION_RECORD[installations]();
        for (int i = 0; i < installations; i++)
            snprintf(db.installations[i].default_path, DB_TEXT_SIZE, "$APPDATA/app%d", i);
    }
    if (languages > 0) {
        db.language_sz = (INT_U16)languages;
        db.languages = new LANGUAGE_RECORD[languages]();
        for (int l = 0; l < languages; l++) {
            LANGUAGE_RECORD& language = db.languages[l];
            for (int t = 0; t < LANGUAGE_TEXT_COUNT; t++)
                snprintf(language.texts[t], DB_TEXT_SIZE, "%s", text_of(l, (LANGUAGE_TEXT_ID)t).c_str());
            if (installations > 0) {
                language.installation_titles = new char[installations][DB_TEXT_SIZE]();
                for (int i = 0; i < installations; i++)
                    snprintf(language.installation_titles[i], DB_TEXT_SIZE, "Type %d", i);
            }
            language.README.lines = 250;
            language.RELEASE_NOTES.lines = 250;
        }
    }
}

// The pop-ups of the list that carry a type bit.
inline std::vector<WM_SCREEN_OBJECT*> popups_of_type(INT_U64 type)
{
    std::vector<WM_SCREEN_OBJECT*> found;
    for (LLIST_NODE* node = popup_list.head; node != nullptr; node = node->next) {
        WM_SCREEN_OBJECT* popup = static_cast<WM_SCREEN_OBJECT*>(PTRLLIST::held_pointer(node));
        if (popup != nullptr && (popup->type_flags & type))
            found.push_back(popup);
    }
    return found;
}

class INSTALL_PAGES_TEST : public testing::Test
{
protected:
    // Starts the server and the window; the database is the test's to fill
    // before (window size) and after.
    void start(const char* screen = "1024x768x24")
    {
        server.reset(new X_TEST_SERVER(screen));
        if (!server->ok())
            GTEST_SKIP() << "Xvfb could not be started: " << server->why;
        sender = XOpenDisplay(nullptr);
        ASSERT_NE(sender, nullptr);
        int event_base, error_base, major, minor;
        ASSERT_TRUE(XTestQueryExtension(sender, &event_base, &error_base, &major, &minor));
        const INT_U16 none = 0xFFFF;
        DATABASE& db = installer_database;
        WINDOW_REQUEST request = {"Installer", (INT_U16)db.WINDOW.width, (INT_U16)db.WINDOW.height, 0, none,
                                  none, none, none, 0, -1, -1};
        ASSERT_TRUE(open_window(&request, 0));
        XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
        XSync(x_display, False);
        Window child;
        XTranslateCoordinates(sender, x_window, DefaultRootWindow(sender), 0, 0, &window_x, &window_y, &child);
        IMAGE* back = get_back_buffer(0);
        ASSERT_NE(back, nullptr);
        saved_font = back->font;
        saved_char_width = back->char_width;
        saved_char_height = back->char_height;
        back->font = BYTE_FONT;
        back->char_width = 8;
        back->char_height = 12;
        set_idle_wait(5);
        KEYBOARD_INFO::get_last_keysym();
        mouse_buttons = 0;
        pump_events();
        focus_object = nullptr;
        pressed_object = nullptr;
        saved_effects = default_dialog_effects;
        default_dialog_effects.flags = 0;   // pop-ups open and close at once
        manager.reset(new WM_PAGE_MANAGER(1, -1));
        drawing_target = back;
    }

    void TearDown() override
    {
        manager.reset();
        current_dialog = nullptr;
        quit_confirmation = nullptr;
        list_grid = nullptr;
        location_button = nullptr;
        folder_button = nullptr;
        background_start_ms = 0;
        if (moving_background != nullptr) {
            moving_background->destroy();
            delete moving_background;
            moving_background = nullptr;
        }
        default_dialog_effects = saved_effects;
        restore_default_styles();
        set_close_request_hook(nullptr);
        DATABASE& db = installer_database;
        db.clear();
        delete db.package;
        db.package = nullptr;
        for (IMAGE& icon : db.icons)
            icon.init(0, 0);
        db.background_image.init(0, 0);
        marn_seams.ms_clock = nullptr;
        set_idle_wait(50);
        // Text drawn by the tests after this one measures in the defaults.
        IMAGE* back = get_back_buffer(0);
        back->font = saved_font;
        back->char_width = saved_char_width;
        back->char_height = saved_char_height;
        close_window();
        if (sender != nullptr)
            XCloseDisplay(sender);
        sender = nullptr;
        server.reset();
        close_display_connection();
    }

    // The dialog of the given page, built into the page manager's area.
    INSTALL_DIALOG* build(INT_U32 page)
    {
        installer_database.page = page;
        INSTALL_DIALOG* dialog = new INSTALL_DIALOG(20, 20);
        manager->current_area->add_child(dialog, true);
        return dialog;
    }

    // The install page registered and built.
    void show_install_page()
    {
        register_install_page(manager.get());
        run_frames(2);
        ASSERT_NE(current_dialog, nullptr);
    }

    void run_frames(int count)
    {
        for (int i = 0; i < count; i++) {
            pump_events();
            codes.push_back(manager->run_frame(1));
        }
    }

    // Runs frames until the condition holds; false after five seconds.
    bool frames_until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            run_frames(1);
        }
        return true;
    }

    // A key pressed, held a few frames and released, as a finger would.
    void tap(KeySym keysym)
    {
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), True, CurrentTime);
        XSync(sender, False);
        run_frames(3);
        XTestFakeKeyEvent(sender, XKeysymToKeycode(sender, keysym), False, CurrentTime);
        XSync(sender, False);
        run_frames(3);
    }

    void move(int px, int py)
    {
        XTestFakeMotionEvent(sender, -1, window_x + px, window_y + py, CurrentTime);
        XSync(sender, False);
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(sender, 1, down ? True : False, CurrentTime);
        XSync(sender, False);
    }

    // Press over the widget's middle, a few frames held, release, a few frames.
    void click(WM_SCREEN_OBJECT* widget)
    {
        ASSERT_NE(widget, nullptr);
        click_at(widget->x + widget->width / 2, widget->y + widget->height / 2);
    }

    void click_at(int px, int py)
    {
        move(px, py);
        run_frames(2);
        button(true);
        run_frames(3);
        button(false);
        run_frames(3);
    }

    std::string window_title()
    {
        char* name = nullptr;
        std::string title;
        if (XFetchName(sender, x_window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
        return title;
    }

    // A package in the test tree whose members are given as name -> contents.
    void make_package(const std::vector<std::pair<std::string, std::string>>& members)
    {
        FOLDER folder;
        tree.make_folder("pkg");
        snprintf(folder.path, sizeof folder.path, "%s", tree.sub("pkg").c_str());
        PACKAGE* package = new PACKAGE(folder, "test.pkg", true, 1024, true, false);
        for (const auto& member : members) {
            tree.write_file("pkg/" + member.first + ".src", member.second);
            ASSERT_TRUE(package_add_file(package, folder, (member.first + ".src").c_str(), member.first.c_str()));
        }
        delete package;
        installer_database.package = new PACKAGE(folder, "test.pkg", false, -1, true, true);
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
    std::unique_ptr<X_TEST_SERVER> server;
    std::unique_ptr<WM_PAGE_MANAGER> manager;
    Display* sender = nullptr;
    int window_x = 0, window_y = 0;
    std::vector<ACTION_CODE> codes;
    DIALOG_EFFECTS saved_effects{};
    // The back buffer's text as the fixture found it.
    INT_U8 saved_font = 0;
    INT_U16 saved_char_width = 0, saved_char_height = 0;
};

} // namespace install_pages_test
