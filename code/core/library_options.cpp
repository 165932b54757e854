/*
 * Prepares the argument vector that the application sees. It merges the real command line with
 * one-word-per-line entries from marn_args.txt in the application folder. Words starting with
 * "--marn" are taken out and acted on: they print usage, debug channels, type sizes, system
 * information or version, and most of them then end the program. The merged vector and the file
 * lines belong to this file and stay valid until process_library_args is called again. get_option
 * is a small single-letter option scanner over such a vector; its position lives in file-level
 * state, and reset_option_scanner puts it back at the start.
 */
#include "core/library_options.h"

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/folder.h"
#include "core/marn_string.h"
#include "core/ptrarray.h"
#include "core/text_file.h"
#include "core/utilities.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/file_system.h"
#include "platform/linux/system_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Set by get_option to the option word itself, or to the following word when the letter is
// followed by ':' in option_letters.
char* option_argument = nullptr;

namespace {

// Looked for in the "$app" folder. A missing or unreadable file adds no words.
const char* const ARGUMENT_FILE_NAME = "marn_args.txt";

// The application and get_option take the word count as a signed 16-bit
// number: a longer vector would wrap to a negative or small count and lose the
// whole command line, so the words past this many are dropped instead.
constexpr INT_S32 MAX_ARGUMENT_WORDS = 32767;

// The argument-file lines (owned MARN_STRINGs) and the vector handed to the
// application; both live until the next call of process_library_args.
PTRARRAY* argument_lines()
{
    // Built once and kept for the process lifetime; delete_object is its item deleter, so the
    // table can delete the strings it holds.
    static PTRARRAY* lines = nullptr;
    if (lines == nullptr) {
        lines = new PTRARRAY();
        lines->item_deleter = delete_object;
    }
    return lines;
}

// A calloc'd, null-terminated array of pointers into argv and into the file lines. It owns only
// the pointer array.
char** merged_vector = nullptr;

// Starts at 1 to skip the program name. option_advance records that the last returned option still
// has to be stepped past on the next call.
INT_U16 option_index = 1;
INT_U8 option_advance = 0;

// Everything this file prints goes through the console print, formatted with
// a bound.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than the 4096-byte buffer is truncated by vsnprintf before it reaches
// console_print.
void print(const char* format, ...)
{
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    console_print(text);
}

[[noreturn]] void end_program() { fatal_exit(nullptr); }

// The word size of this build; the listings report it rather than a fixed value.
constexpr int BUILD_BITS = static_cast<int>(sizeof(void*) * 8);

void print_usage(const char* program)
{
    print("usage: %s [--marn | --marn-listdebug | --marn-showdebug=x | --marn-varsz | --marn-varsz-continue | "
          "--marn-info | --marn-info-continue ]\n\n",
          program != nullptr ? program : "");
    print("  --marn                  - show usage and exit\n");
    print("  --marn-listdebug        - list debug channels\n");
    print("  --marn-showdebug=x      - show debug channel x (where x is channel number or \"all\")\n");
    print("  --marn-varsz            - show default var sizes and exit\n");
    print("  --marn-varsz-continue   - show default var sizes and continue\n");
    print("  --marn-info             - show system info and exit\n");
    print("  --marn-info-continue    - show system info and continue\n");
    print("  --marn-version          - show version info and exit\n");
    print("  --marn-version-continue - show version info and continue\n");
    print("\n");
    print("NOTE: Command line args can be specified one per line in the file marn_args.txt located next to "
          "the application file.\n\n");
}

void print_debug_list()
{
    print("ID   Name\n");
    print("--------------------\n");
    print("\n");
    // Channel numbers printed here are the ones --marn-showdebug= accepts.
    INT_S16 count = debug_stream_count();
    for (INT_S16 i = 0; i < count; ++i) {
        DEBUG_STREAM* stream = debug_stream_at(i);
        print("%2d   %s\n", i, stream != nullptr ? stream->name : "");
    }
    print("\n");
}

// False when the named stream does not exist (the caller ends the program).
bool show_debug(const char* setting)
{
    INT_S16 count = debug_stream_count();
    if (compare_no_case(setting, "all") == 0) {
        print("Enabling all %d debug channels\n", count);
        for (INT_S16 i = 0; i < count; ++i)
            if (DEBUG_STREAM* stream = debug_stream_at(i))
                stream->flags |= DEBUG_WRITE_TO_CONSOLE;
        return true;
    }
    // A non-numeric setting parses as 0. For example, "--marn-showdebug=abc" enables channel 0 if
    // one exists.
    INT_S16 number = static_cast<INT_S16>(strtol(setting, nullptr, 10));
    print("Enabling debug channel %d\n", number);
    // Out-of-range numbers, negatives included, give null rather than calling debug_stream_at.
    DEBUG_STREAM* stream = number >= 0 && number < count ? debug_stream_at(number) : nullptr;
    if (stream == nullptr) {
        print("ERROR: Stream %d was not found\n\n", number);
        return false;
    }
    stream->flags |= DEBUG_WRITE_TO_CONSOLE;
    return true;
}

void print_size(const char* name, size_t bytes)
{
    // Sizes are cast to int for the %d format.
    print("%s = %d bytes (%d bits)\n", name, static_cast<int>(bytes), static_cast<int>(bytes * 8));
}

void print_variable_sizes()
{
    print("Standard Varible Sizes\n");
    print("--------------------\n");
    print("\n");
    print_size("INT_S8", sizeof(INT_S8));
    print_size("INT_U8", sizeof(INT_U8));
    print_size("INT_S16", sizeof(INT_S16));
    print_size("INT_U16", sizeof(INT_U16));
    print_size("INT_S32", sizeof(INT_S32));
    print_size("INT_U32", sizeof(INT_U32));
    print_size("INT_S64", sizeof(INT_S64));
    print_size("INT_U64", sizeof(INT_U64));
    print_size("FLOAT_32", sizeof(FLOAT_32));
    print_size("FLOAT_64", sizeof(FLOAT_64));
    print_size("PTR_INT_CAST", sizeof(PTR_INT_CAST));
    print_size("PTR", sizeof(void*));
    print_size("size_t", sizeof(size_t));
    print("\n");
}

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }
const char* yes_no(INT_U32 flag) { return flag ? "Yes" : "No"; }
const char* enabled_disabled(INT_U32 flag) { return flag ? "Enabled" : "Disabled"; }
const char* supported(INT_U32 flag) { return flag ? "Supported" : "Unsupported"; }

// Maps modes 0, 1 and 2 to names; any other value prints as Unknown.
const char* touch_mode_name(INT_U8 mode)
{
    switch (mode) {
    case 0: return "Mouse Only";
    case 1: return "4 Cursor Keys + Mouse Wheel";
    case 2: return "2 Cursor Keys + Mouse Wheel";
    default: return "Unknown";
    }
}

void print_information()
{
    const APPLICATION_SETTINGS_RECORD& settings = APPLICATION_SETTINGS;
    print("Running a %dbit application\n\n", BUILD_BITS);
    print("App:                     %s\n", text_or_empty(settings.app_version_text));
    print("Build:                   %s %s\n", __DATE__, __TIME__);
    print("Exit Msg:                %s\n", enabled_disabled(settings.exit_message));
    print("Linux Icon:              %s\n", settings.linux_icon != nullptr ? "Custom" : "Default");
    print("PSP Splash Time:         %d\n", static_cast<int>(settings.psp_splash_time));
    print("PSP Splash Imgs:         %s\n", settings.psp_splash_images != nullptr ? "Present" : "Absent");
    print("PSP flash_leds:          %s\n", yes_no(settings.psp_flash_leds));
    print("GP2X Joystick:           %d\n", settings.gp2x_joystick);
    print("GP2X Mouse Rate:         %d\n", settings.gp2x_mouse_rate);
    print("GP2X Display Type:       %d\n", settings.gp2x_display_type);
    print("Windows IconID:          %d\n", settings.windows_icon_id);
    print("NDS Console:             %s\n", yes_no(settings.nds_console));
    print("NDS Memory Chk:          %s\n", enabled_disabled(settings.nds_memory_check));
    print("NDS Rotated:             %s\n", yes_no(settings.nds_rotated));
    print("MacOS Show About:        %s\n", yes_no(settings.macos_show_about));
    print("MacOS Show Preferences:  %s\n", yes_no(settings.macos_show_preferences));
    print("Touch Mode:              %s\n", touch_mode_name(settings.touch_mode));
    print("Touch Decision Delay:    %d\n", static_cast<int>(settings.touch_decision_delay));
    print("Touch Drag Delay:        %d\n", static_cast<int>(settings.touch_drag_delay));
    print("Touch Mouse Wheel Step:  %d\n", static_cast<int>(settings.touch_mouse_wheel_step));
    print("Touch Gesture Area Set:  %s\n", yes_no(settings.touch_gesture_area_set != nullptr));
    print("\n");

    // Zeroed before gathering and released after printing; the speed and disk loops also check
    // that their arrays are non-null.
    SYSTEM_INFO info = {};
    gather_system_info(&info);
    print("Computer Name:           %s\n", info.computer_name);
    print("OS:                      %s\n", os_type_name(static_cast<INT_U8>(info.os_code)));
    print("OS Version:              %s\n", os_version_name(static_cast<INT_S32>(info.os_version)));
    print("OS Build:                %s\n", text_or_empty(info.os_text));
    print("Desktop Icons:           %s\n", supported(info.desktop_icons));
    print("Desktop Menu:            %s\n", supported(info.desktop_menu));
    print("CPUs:                    %d\n", info.cpu_count);
    print("CPU Type:                %s\n", cpu_type_name(static_cast<INT_S32>(info.cpu_type)));
    for (INT_S32 i = 0; info.cpu_speeds != nullptr && i < info.cpu_count; ++i)
        print("CPU %d Speed:             %d\n", i, info.cpu_speeds[i]);
    print("Byte Order:              %s\n", byte_order_name(static_cast<INT_U8>(info.byte_order)));
    print("Phy Mem:                 %dMb\n", static_cast<int>(info.physical_memory));
    print("Virt Mem:                %dMb\n", static_cast<int>(info.virtual_memory));
    print("Free Phy Mem:            %dMb\n", static_cast<int>(info.free_physical_memory));
    print("Free Virt Mem:           %dMb\n", static_cast<int>(info.free_virtual_memory));
    print("System Folders:          %s\n", supported(info.system_folders));
    print("Disks:                   %d\n", info.disk_count);
    for (INT_S16 i = 0; info.disk_free_space != nullptr && i < info.disk_count; ++i)
        print("Disk %d Free:           %dMb (%s)\n", i, static_cast<int>(info.disk_free_space[i]),
              text_or_empty(drive_name(i)));
    print("Fullscreen:              %s\n", supported(info.fullscreen));
    print("Windowed:                %s\n", supported(info.windowed));
    print("Optional Window Borders: %s\n", supported(info.optional_window_borders));
    print("Window Positioning       %s\n", supported(info.window_positioning));
    print("Hostame:                %s\n", info.host_name);
    print("IP:                     %s\n", info.ip_address);
    print("Hardware Keyboard:      %s\n", supported(info.hardware_keyboard));
    print("Mouse:                  %s\n", supported(info.mouse));
    print("Mouse Buttons:          %d\n", info.mouse_buttons);
    print("Joystick:               %s\n", supported(info.joystick));
    print("Joystick1:              %s\n", info.joystick_1_connected ? "Connected" : "Disconnected");
    print("Multiple Windows:       %s\n", supported(info.multiple_windows));
    print("Speaking Text:          %s\n", supported(info.speaking_text));
    print("Disable Logout:         %s\n", supported(info.disable_logout));
    print("\n");
    release_system_info(&info);
}

void print_version()
{
    print("%s (%d bit) %s %s\n", text_or_empty(application_text), BUILD_BITS, __DATE__,
          __TIME__);
    print("\n");
}

// Any word starting with "--marn", in any letter case, is claimed here. An unrecognised one such
// as "--marnx" then ends in the unknown-option error.
bool is_library_option(const char* word) { return word != nullptr && compare_no_case_n(word, "--marn", 6) == 0; }

bool begins_no_case(const char* word, const char* prefix)
{
    size_t length = strlen(prefix);
    // The length check rejects a word shorter than the prefix, whatever the bounded comparison
    // reports.
    return compare_no_case_n(word, prefix, static_cast<INT_S16>(length)) == 0 && strlen(word) >= length;
}

// Acts on one library option; the options that end the program never return.
void handle_library_option(const char* word, const char* program)
{
    // Exact names are tested before the "=" prefix form, and a word that matches nothing prints
    // usage and exits.
    if (compare_no_case(word, "--marn") == 0) {
        print_usage(program);
        end_program();
    }
    if (compare_no_case(word, "--marn-listdebug") == 0) {
        print_debug_list();
        end_program();
    }
    if (begins_no_case(word, "--marn-showdebug=")) {
        if (!show_debug(word + strlen("--marn-showdebug=")))
            end_program();
        return;
    }
    bool continues = false;
    // Because || short-circuits, continues is assigned only when the plain form fails, so it is
    // true only for the "-continue" spelling.
    if (compare_no_case(word, "--marn-varsz") == 0 || (continues = compare_no_case(word, "--marn-varsz-continue") == 0)) {
        print_variable_sizes();
        if (!continues)
            end_program();
        return;
    }
    if (compare_no_case(word, "--marn-info") == 0 || (continues = compare_no_case(word, "--marn-info-continue") == 0)) {
        print_information();
        if (!continues)
            end_program();
        return;
    }
    if (compare_no_case(word, "--marn-version") == 0 ||
        (continues = compare_no_case(word, "--marn-version-continue") == 0)) {
        print_version();
        if (!continues)
            end_program();
        return;
    }
    print("ERROR: Command line option \"%s\" is not known\n\n", word);
    print_usage(program);
    end_program();
}

// Pointers handed out by the previous process_library_args call become invalid here.
void free_argument_storage()
{
    free(merged_vector);
    merged_vector = nullptr;
    argument_lines()->clear();
}

// Each line is taken whole as one word and is not split at spaces. Reading stops at the first line
// the table will not accept.
void read_argument_file()
{
    FOLDER folder;
    if (!folder.set_path("$app"))
        return;
    TEXT_FILE* file = open_text_file(&folder, ARGUMENT_FILE_NAME, TEXT_FILE_READ, false);
    if (file == nullptr)
        return;
    PTRARRAY* lines = argument_lines();
    MARN_STRING line;
    while (file->read_line_buffered(&line)) {
        MARN_STRING* copy = new MARN_STRING(line.text != nullptr ? line.text : "");
        if (!lines->add(copy)) {
            delete copy;
            break;
        }
    }
    close_text_file(&file);
}

} // namespace

void process_library_args(INT_S32 argc, char** argv, INT_S32* out_count, char*** out_vector)
{
    // Done first, so repeated calls start from an empty table of lines.
    free_argument_storage();
    // A null argv leaves both outputs untouched.
    if (argv == nullptr)
        return;
    if (argc < 0)
        argc = 0;

    read_argument_file();
    PTRARRAY* lines = argument_lines();

    // One slot per command-line word and per file line, plus the terminating null. Example: argc 3
    // and 2 lines give 6 slots.
    size_t slots = static_cast<size_t>(argc) + static_cast<size_t>(lines->count) + 1;
    merged_vector = static_cast<char**>(calloc(slots, sizeof(char*)));
    // If allocation fails, the original argv is handed back unchanged and no library option is
    // acted on.
    if (merged_vector == nullptr) {
        if (out_count != nullptr)
            *out_count = argc;
        if (out_vector != nullptr)
            *out_vector = argv;
        return;
    }

    const char* program = argc > 0 ? argv[0] : nullptr;
    INT_S32 count = 0;
    INT_S32 total = argc + lines->count;
    // Command-line words come first and file lines follow, so words from the file land after those
    // typed.
    for (INT_S32 i = 0; i < total; ++i) {
        char* word = nullptr;
        if (i < argc) {
            word = argv[i];
        } else {
            MARN_STRING* line = static_cast<MARN_STRING*>(lines->items[i - argc]);
            // A line without text is given storage through reserve so that it can be passed on; if
            // that fails, the line is skipped.
            if (line->text == nullptr && !line->reserve(1))
                continue;
            word = line->text;
        }
        if (word == nullptr)
            continue;
        // Only words kept for the application count toward the limit; library options do not.
        // argv[0] is kept and counted like any other word.
        if (count == MAX_ARGUMENT_WORDS) {
            print("WARNING: More than %d words on the command line and in %s: the words from \"%s\" on are "
                  "ignored\n\n",
                  MAX_ARGUMENT_WORDS, ARGUMENT_FILE_NAME, word);
            break;
        }
        // Library options are acted on in the order they appear and never reach the application's
        // vector.
        if (is_library_option(word))
            handle_library_option(word, program);
        else
            merged_vector[count++] = word;
    }
    // count never exceeds total, so the slot for the terminating null always exists.
    merged_vector[count] = nullptr;
    if (out_count != nullptr)
        *out_count = count;
    if (out_vector != nullptr)
        *out_vector = merged_vector;
}

void reset_option_scanner()
{
    option_index = 1;
    option_advance = 0;
    option_argument = nullptr;
}

// Returns the next option letter, or -1 when no dash-word remains or a word beginning "--" is
// reached. Non-dash words before an option are skipped, so options and operands may be mixed.
INT_S32 get_option(INT_S16 argc, char** argv, char* option_letters)
{
    if (option_letters == nullptr || argv == nullptr)
        return '?';
    if (option_advance) {
        ++option_index;
        option_advance = 0;
    }
    // Null entries and words without a leading '-' are passed over.
    while (option_index < argc && (argv[option_index] == nullptr || argv[option_index][0] != '-'))
        ++option_index;
    if (option_index >= argc)
        return -1;

    char* word = argv[option_index];
    option_argument = word;
    // Scanning ends here without setting option_advance, so every later call stops at the same
    // word and returns -1 again.
    if (word[1] == '-')
        return -1;
    // A word that is not exactly '-' plus one letter, such as "-ab", is reported as an error.
    if (strlen(word) != 2)
        report_error(0x0040, word);

    char option = word[1];
    // ':' is never accepted as an option letter, because in option_letters it marks letters that
    // take an argument.
    const char* found = option != ':' ? strchr(option_letters, option) : nullptr;
    if (found == nullptr)
        report_error(0x0042, word);
    // Example: with letters "ab:" and words {prog, "-b", "file"}, this returns 'b' with
    // option_argument "file", and the next call moves past "file".
    if (found[1] == ':') {
        ++option_index;
        // The argument must exist and must not itself start with '-'.
        if (option_index >= argc || argv[option_index] == nullptr || argv[option_index][0] == '-')
            report_error(0x0041, word);
        option_argument = argv[option_index];
    }
    option_advance = 1;
    // Cast through unsigned char, so letters above 127 come back positive and -1 stays reserved
    // for the end of options.
    return static_cast<unsigned char>(option);
}
