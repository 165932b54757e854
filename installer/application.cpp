/*
 * Runs the installer from start to end. installer_init reads the command line: -s and -d each do
 * their one job and end the process, -a packs installer.pkg without a window and ends, and the
 * other options set up the global installer_database. It then unpacks any appended data, loads the
 * package, and opens the window and the install page. installer_run drives one page-manager frame
 * per call, draws the frame rate and opens the About box on request, then swaps screens.
 * installer_exit closes the window, clears the database and deletes an unpacked package and its
 * folder; all three functions share installer_database and window 0.
 */
#include "application.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "artwork.h"
#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/folder.h"
#include "core/library_options.h"
#include "core/package.h"
#include "core/utilities.h"
#include "database.h"
#include "graphics/please_wait.h"
#include "graphics/text.h"
#include "install_dialog.h"
#include "install_page.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/file_system.h"
#include "platform/linux/window.h"
#include "skin.h"
#include "unpack.h"
#include "wm/about.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

INT_U8 about_request = 0;

namespace {

// The help lines that follow the first line, which print_usage builds with the program name; each
// goes out in this order through one console_print.
const char* const usage_lines[] = {
    "\t-h\t- Show help\n",
    "\t-a\t- Automatic mode (non interactive)\n",
    "\t-v\t- Be verbose\n",
    "\t-s\t- Generate skin\n",
    "\t-x\t- XML File\n",
    "\t-p\t- Platform filter\n",
    "\t-d\t- Diff files (used for patching)\n\n",
    "\t-f\t- Force either 32bit or 64bit install\n\n",
};

// The -x/-s path text, or the end of the process with a one-line message when
// it would not fit its buffer.
void option_path_or_exit(const char* argument, char* output)
{
    // A path that would be cut is never used: the process ends instead of reading or writing a
    // truncated path.
    if (build_option_path(argument, output, DB_PATH_SIZE))
        return;
    console_print("Path too long for its option\n");
    fatal_exit(nullptr);
}

const char* after_last_slash(const char* text)
{
    // The file name part: "conf/setup.xml" gives "setup.xml", and a text with no slash comes back
    // whole.
    const char* slash = strrchr(text, '/');
    return slash != nullptr ? slash + 1 : text;
}

void generate_skin(const char* argument)
{
    char path_text[DB_PATH_SIZE];
    option_path_or_exit(argument, path_text);
    FOLDER folder;   // "$APP": "$HERE" means the executable's folder
    folder.set_path(path_text);
    // The skin is always read from "$APPDATA/zeb"; the argument only says where it is written,
    // e.g. "-s out/my.skin" becomes "$HERE/out/my.skin" and the name "my.skin" is passed to
    // write_skin_file.
    load_skin_folder(&installer_database, "$APPDATA/zeb");
    (void)write_skin_file(&installer_database, folder, after_last_slash(path_text));
}

void automatic_mode(DATABASE& db)
{
    console_print("Loading automatic pack...\n");
    // A failed load is only reported: "Done" still prints, and the caller ends the process either
    // way.
    if (!db.load_package("installer.pkg")) {
        console_print("ERROR: unable to load data\n");
    } else {
        console_print("Packing data...\n");
        db.page = 0;
        db.install_step(nullptr);
    }
    console_print("Done\n");
}

void ignore_signal(int) {}

// Past a file-size limit ("ulimit -f") a write fails with EFBIG, so the
// full-disk message and the clean-up take over instead of the signal ending the
// run with a partial package behind. A handler that does nothing rather than
// SIG_IGN: a program the installer starts gets the default back.
void let_writes_fail_past_the_size_limit()
{
    struct sigaction action = {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

void open_about_box(const DATABASE& db)
{
    WM_ABOUT* about = new WM_ABOUT(db.ABOUT.x, db.ABOUT.y, db.ABOUT.width, db.ABOUT.height);
    about->draggable = db.ABOUT.can_drag;
    // With no page manager the box is added with no owner.
    WM_SCREEN_OBJECT* owner = page_manager != nullptr ? page_manager->area_at(0) : nullptr;
    add_popup(owner, about, false);
    const char* title = db.text(ABOUT);
    // An empty language text leaves the box's own title or button label as it is, and the button
    // is touched only when it exists.
    if (title[0] != '\0')
        about->set_title(title);
    const char* ok = db.text(OK_BUTTON);
    if (ok[0] != '\0' && about->close_button != nullptr)
        about->close_button->set_text(ok, false);
    if (about->close_button != nullptr)
        give_answers_keys(&about->close_button, 1, about->close_button, about->close_button);
}

} // namespace

void open_installer_window(DATABASE& db, bool progress_window_open)
{
    if (progress_window_open && get_screen_width(0) == (INT_U16)db.WINDOW.width &&
        get_screen_height(0) == (INT_U16)db.WINDOW.height)
        return;
    // In every other case window 0 is closed first, so the request below replaces it instead of
    // adding a second window.
    close_window_if_open(0);
    WINDOW_REQUEST request{};
    request.title = db.text(INSTALLER_TITLE);
    request.width = (INT_U16)db.WINDOW.width;
    request.height = (INT_U16)db.WINDOW.height;
    request.fullscreen = db.WINDOW.fullscreen;
    // The window can't shrink below the DIALOG box, and 0xFFFF leaves width and height with no
    // practical upper bound.
    request.min_width = (INT_U16)db.DIALOG.width;
    request.max_width = 0xFFFF;
    request.min_height = (INT_U16)db.DIALOG.height;
    request.max_height = 0xFFFF;
    request.borderless = 0;
    request.x = -1;
    request.y = -1;
    open_window(&request, 0);
}

bool build_option_path(const char* argument, char* output, INT_S32 output_size)
{
    if (output == nullptr || output_size < 1)
        return false;
    // Example: "$APPDATA/a.xml" stays as it is, "conf/a.xml" becomes "$HERE/conf/a.xml", and a
    // null argument gives "$HERE/".
    const char* prefix = argument != nullptr && argument[0] == '$' ? "" : "$HERE/";
    const int length = snprintf(output, (size_t)output_size, "%s%s", prefix, argument != nullptr ? argument : "");
    // snprintf answers the length it wanted to write, so with output_size 8 the 9-character
    // "$HERE/abc" gives 9 >= 8 and so false, and the cut text is wiped so no caller sees it.
    if (length < 0 || length >= output_size) {
        output[0] = '\0';
        return false;
    }
    return true;
}

void print_usage(const char* program_name)
{
    // snprintf cuts the line at 2048 bytes, terminator included, when the program name is very
    // long.
    char first[2048];
    snprintf(first, sizeof first,
             "Usage:\n\t%s [-h] [-a] [-v] [-s filename] [-x filename] [-p filter] [-d filename1=filename2]\n\n",
             program_name != nullptr ? program_name : "");
    console_print(first);
    for (const char* line : usage_lines)
        console_print(line);
}

void fill_application_settings()
{
    APPLICATION_SETTINGS_RECORD& settings = APPLICATION_SETTINGS;
    settings.app_version_text = "Installer 1.14";
    settings.exit_message = 0;
    settings.linux_icon = installer_icon_xpm();
    settings.psp_splash_time = 1000;
    settings.psp_splash_images = nullptr;
    settings.psp_flash_leds = 0;
    settings.gp2x_joystick = 1;
    settings.gp2x_mouse_rate = 30;
    settings.gp2x_display_type = 1;
    settings.windows_icon_id = 100;
    settings.nds_console = 0;
    settings.nds_memory_check = 0;
    settings.nds_rotated = 0;
    settings.macos_show_about = 0;
    settings.macos_show_preferences = 0;
    settings.touch_mode = 2;
    settings.touch_decision_delay = 200;
    settings.touch_drag_delay = 250;
    settings.touch_mouse_wheel_step = 6;
    settings.touch_gesture_area_set = nullptr;
    settings.application_bits = 32;
}

void installer_init(INT_S16 argument_count, char** argument_vector)
{
    DATABASE& db = installer_database;
    // Installed before any unpacking or package writing, so every write of the run already fails
    // past the size limit instead of raising the signal.
    let_writes_fail_past_the_size_limit();
    file_cache_size = 0x100000;
    db.temporary_package = 0;
    clean_temp_at_exit();

    bool automatic = false;
    // Options x, s, p and d read option_argument; h, a and v take none.
    char specification[] = "havs:x:p:d:";
    for (;;) {
        const INT_S32 option = get_option(argument_count, argument_vector, specification);
        if (option == -1)
            break;
        switch (option) {
        case 'x': {
            char path_text[DB_PATH_SIZE];
            option_path_or_exit(option_argument, path_text);
            db.data_folder.set_path(path_text);
            debug_printf(installer_debug_stream(), "XML Path: %s\n", folder_file_path(&db.data_folder, nullptr));
            db.configuration_name.set(after_last_slash(path_text));
            break;
        }
        // -s and -d end the process at once, so options after them are never read, while options
        // before them have already been applied.
        case 's':
            generate_skin(option_argument);
            fatal_exit(nullptr);
        case 'd':
            db.create_patch(option_argument);
            fatal_exit(nullptr);
        case 'a':
            // -a is only noted here: the automatic run waits until every option is read, so a
            // later -x or -p still applies to it.
            automatic = true;
            break;
        case 'p':
            db.platform_from_name(option_argument);
            break;
        case 'v':
            default_path_trace_stream()->flags |= DEBUG_WRITE_TO_CONSOLE;
            print_default_paths();
            break;
        // Prints the usage with argv[0], or with an empty name when there is none, then ends the
        // process.
        default:   // 'h' and '?'
            print_usage(argument_count > 0 && argument_vector != nullptr ? argument_vector[0] : "");
            fatal_exit(nullptr);
        }
    }

    if (automatic) {
        automatic_mode(db);
        fatal_exit(nullptr);
    }

    // accept_close_request answers close requests during unpacking and loading; confirm_quit takes
    // over only once the window and the install page stand.
    set_close_request_hook(accept_close_request);
    bool progress_window_open = false;
    // When unpack_appended_data answers false, the start splash is shown and the flag is forced
    // off, so open_installer_window always opens a fresh window in that case.
    if (!unpack_appended_data(&db, &progress_window_open)) {
        IMAGE splash;
        if (splash.from_c_array(installer_start_splash()))
            please_wait_splash(&splash);
        progress_window_open = false;
    }

    if (!db.load_package("installer.pkg"))
        no_installation_data();

    open_installer_window(db, progress_window_open);
    if (!is_window_open(0)) {
        // Without a window the main loop would spin for ever with nobody to
        // answer it: say why and end, leaving nothing unpacked behind.
        const char* display = getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            fprintf(stderr, "Unable to open the display: DISPLAY is not set.\n");
        else
            fprintf(stderr, "Unable to open the display \"%s\".\n", display);
        fflush(stderr);
        remove_unpacked_package(&db);
        fatal_exit(nullptr);
    }
    // The first area is sized from the screen as actually opened, not from the WINDOW numbers that
    // were requested.
    if (page_manager != nullptr) {
        if (PAGE_AREA* area = page_manager->area_at(0))
            area->set_size((INT_S16)get_screen_width(0), (INT_S16)get_screen_height(0), false);
        register_install_page(page_manager);
        page_manager->fade_in_first_page = 1;
    }
    set_close_request_hook(confirm_quit);

    frame_outline_colour = frame_dark_colour;
    frame_base_colour = frame_dark_colour;
}

bool installer_run()
{
    DATABASE& db = installer_database;
    // With no page manager the frame counts as code 0 and the run goes on; only -1 ends it.
    const ACTION_CODE code = page_manager != nullptr ? page_manager->run_frame(0) : 0;

    if (db.show_frame_rate) {
        IMAGE* back = get_back_buffer(0);
        if (back != nullptr) {
            const ARGB_COLOUR white = 0xFFFFFFFF;
            // The toolkit holds its default colour with red and blue exchanged.
            const ARGB_COLOUR neutral =
                (default_colour & 0xFF00FF00u) | ((default_colour & 0xFFu) << 16) | ((default_colour >> 16) & 0xFFu);
            // Ten pixels above the bottom edge: a 200-pixel screen with 8-pixel characters puts
            // the text at y 182.
            const INT_S16 y = (INT_S16)(get_screen_height(0) - 10 - back->char_height);
            draw_text(back, 0, y, &white, &neutral, &neutral, (INT_S8)back->font, back->char_width,
                      back->char_height, frame_rate_text(nullptr), 0, -1, 0);
        }
    }

    if (about_request) {
        // Cleared before the box opens, so one request opens one box.
        about_request = 0;
        open_about_box(db);
    }

    swap_screens(-1);
    return code != -1;
}

void installer_exit()
{
    DATABASE& db = installer_database;
    // Both are read before the window closes and the database clears; data_folder is put back from
    // this copy so that remove_unpacked_package works on this run's folder.
    const bool unpacked = db.temporary_package != 0;
    const FOLDER folder = db.data_folder;

    close_window_if_open(0);
    IMAGE splash;
    if (splash.from_c_array(installer_closing_splash()))
        please_wait_splash(&splash);

    db.clear();
    if (unpacked) {
        // The package and the folder made for this run go together.
        db.data_folder = folder;
        remove_unpacked_package(&db);
    }
    // The package is deleted only after clear, and "installer.pkg" is deleted from the saved
    // folder only for an unpacked run, so a package that was not unpacked stays on disk.
    delete db.package;
    db.package = nullptr;
    if (unpacked)
        delete_file(&folder, "installer.pkg");
    close_window_if_open(0);
    leave_temp_folders();
}
