// Console output, message boxes, the millisecond clock, sleeping, the fatal
// exit, and starting other programs (always directly, never through a shell).
#include <X11/Xlib.h>

#include "platform/linux/desktop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/folder.h"
#include "core/seams.h"
#include "core/system_text.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "platform/linux/joystick.h"
#include "platform/linux/window.h"

extern char** environ;

pid_t (*background_start_fork)() = nullptr;

namespace {

bool file_readable(const char* path)
{
    FILE* file = fopen(seam_system_path(path), "re");
    if (file == nullptr)
        return false;
    fclose(file);
    return true;
}

// argv for exec*: pointers into the strings, ending with null.
std::vector<char*> argument_vector(std::vector<std::string>& words)
{
    std::vector<char*> vector;
    for (std::string& word : words)
        vector.push_back(&word[0]);
    vector.push_back(nullptr);
    return vector;
}

// Runs the program (looked up on the search path) with the environment and
// waits for it, with its output discarded. The exit status, 127 when it could
// not be started, -1 when it did not end normally.
int run_and_wait(std::vector<std::string> words, std::vector<std::string> environment)
{
    std::vector<char*> vector = argument_vector(words);
    std::vector<char*> variables = argument_vector(environment);
    pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        int null_device = open("/dev/null", O_WRONLY);
        if (null_device >= 0) {
            dup2(null_device, STDOUT_FILENO);
            dup2(null_device, STDERR_FILENO);
            close(null_device);
        }
        execvpe(vector[0], vector.data(), variables.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program (looked up on the search path) without waiting for it.
// It is started through an intermediate child that ends at once, so no zombie
// is left behind; a pipe closed on exec tells whether the start succeeded.
bool start_in_background(std::vector<std::string> words)
{
    std::vector<char*> vector = argument_vector(words);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        close(report[0]);
        pid_t program = background_start_fork != nullptr ? background_start_fork() : fork();
        if (program == 0) {
            setsid();
            execvp(vector[0], vector.data());
        }
        if (program <= 0) {
            // The exec or the second fork failed: the reason goes through the
            // pipe, and the exit status tells it as well.
            int error = errno;
            ssize_t written = write(report[1], &error, sizeof error);
            (void)written;
            _exit(127);
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0 && waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool contains_no_case(const char* text, const char* word)
{
    size_t length = strlen(word);
    for (; *text; ++text)
        if (strncasecmp(text, word, length) == 0)
            return true;
    return false;
}

enum OPENER { OPENER_KFMCLIENT, OPENER_GNOME_OPEN, OPENER_KONQUEROR };

// The desktop opener chosen by DESKTOP (else DESKTOP_SESSION), then by the
// programs installed.
OPENER choose_desktop_opener()
{
    const char* desktop = getenv("DESKTOP");
    if (desktop == nullptr)
        desktop = getenv("DESKTOP_SESSION");
    if (desktop != nullptr) {
        if (contains_no_case(desktop, "kde"))
            return OPENER_KFMCLIENT;
        if (contains_no_case(desktop, "gnome"))
            return OPENER_GNOME_OPEN;
    }
    if (file_readable("/usr/bin/kfmclient"))
        return OPENER_KFMCLIENT;
    if (file_readable("/usr/bin/gnome-open"))
        return OPENER_GNOME_OPEN;
    return OPENER_KONQUEROR;
}

std::vector<std::string> opener_words(OPENER opener, const char* target)
{
    switch (opener) {
    case OPENER_KFMCLIENT:
        return {"kfmclient", "exec", target};
    case OPENER_GNOME_OPEN:
        return {"gnome-open", target};
    default:
        return {"konqueror", target};
    }
}

const char* browser_variable()
{
    const char* browser = getenv("BROWSER");
    return browser != nullptr && browser[0] != '\0' ? browser : nullptr;
}

std::string blanks_escaped(const char* target)
{
    std::string text;
    for (const char* c = target; *c; ++c)
        text += *c == ' ' ? std::string("%20") : std::string(1, *c);
    return text;
}

// One word for the shell: in single quotes, each quote closed, escaped and
// reopened.
std::string shell_quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A target that begins with '-' would reach the opener as an option.
bool acceptable_target(const char* target) { return target != nullptr && target[0] != '\0' && target[0] != '-'; }

bool fatal_exit_running = false;

// A UTF-8 continuation byte belongs to the character before it.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Thirds of a column the UTF-8 character line[begin, end) takes: seven for
// the wide characters of East Asian scripts and emoji, whose glyphs the
// message program's font set draws 14 pixels wide against 6 for the others;
// three for every other.
size_t character_thirds(const std::string& line, size_t begin, size_t end)
{
    const unsigned char lead = static_cast<unsigned char>(line[begin]);
    if (lead < 0xE0 || end - begin < 3)
        return 3;
    INT_U32 c = lead >= 0xF0 ? lead & 0x07 : lead & 0x0F;
    for (size_t i = begin + 1; i < end; ++i)
        c = (c << 6) | (static_cast<unsigned char>(line[i]) & 0x3F);
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 7 : 3;
}

// Appends one line of the text, broken to fit.
void fit_line(const std::string& line, size_t columns, std::string* out)
{
    size_t begin = 0;
    while (begin < line.size()) {
        // The end of the characters that fit, and the best break before it.
        size_t end = begin;
        size_t count = 0;
        size_t blank = std::string::npos;
        size_t slash = std::string::npos;
        while (end < line.size()) {
            size_t next = end + 1;
            while (next < line.size() && continues_character(line[next]))
                ++next;
            const size_t width = character_thirds(line, end, next);
            // A line holds at least one character, however wide.
            if (count > 0 && count + width > 3 * columns)
                break;
            if (line[end] == ' ' && end > begin)
                blank = end;
            end = next;
            if (line[end - 1] == '/' && end - 1 > begin)
                slash = end;
            count += width;
        }
        if (end >= line.size()) {
            out->append(line, begin, std::string::npos);
            return;
        }
        size_t cut = end;
        if (line[end] == ' ')
            cut = end;
        else if (blank != std::string::npos)
            cut = blank;
        else if (slash != std::string::npos)
            cut = slash;
        out->append(line, begin, cut - begin);
        begin = cut;
        while (begin < line.size() && line[begin] == ' ')
            ++begin;
        if (begin < line.size())
            out->push_back('\n');
    }
}

// The categories besides the character type that setlocale (LC_ALL, "")
// takes from the environment, each from LC_ALL, else its own variable, else
// LANG.
const char* const other_locale_categories[] = {"LC_NUMERIC",  "LC_TIME",      "LC_COLLATE",     "LC_MONETARY",
                                               "LC_MESSAGES", "LC_PAPER",     "LC_NAME",        "LC_ADDRESS",
                                               "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// What a missing locale gives way to: the text is UTF-8, and this locale
// comes with the C library itself.
const char* const fallback_locale = "C.UTF-8";

// The variable's value as getenv finds it (the first entry of the name);
// null when unset or empty, which the C library takes for unset.
const char* variable_value(const std::vector<std::string>& environment, const char* name)
{
    const size_t length = strlen(name);
    for (const std::string& entry : environment)
        if (entry.compare(0, length, name) == 0 && entry.size() > length && entry[length] == '=')
            return entry.size() > length + 1 ? entry.c_str() + length + 1 : nullptr;
    return nullptr;
}

// The name of a "NAME=value" entry.
std::string variable_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The size of the screen in pixels: the open display's, else the one DISPLAY
// names; zero without one.
void screen_size(int* width, int* height)
{
    *width = *height = 0;
    if (x_display != nullptr) {
        *width = DisplayWidth(x_display, DefaultScreen(x_display));
        *height = DisplayHeight(x_display, DefaultScreen(x_display));
    } else if (Display* display = XOpenDisplay(nullptr)) {
        *width = DisplayWidth(display, DefaultScreen(display));
        *height = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
    }
}

size_t columns_for_width(int width)
{
    if (width <= 0)
        return 80;
    // xmessage's text is at most 0.7 of the screen wide, and its font takes
    // 6 pixels a column (an East Asian letter 14, seven thirds of one) inside
    // margins of 2 pixels, 6 at the left beside the scroll bar: a longer line
    // loses the letters past the box's edge.
    const int columns = (width * 7 / 10 - 10) / 6;
    return static_cast<size_t>(columns < 20 ? 20 : columns > 80 ? 80 : columns);
}

// How many lines xmessage shows without scrolling: its text takes at most
// 0.7 of the screen's height, and a line of its font set 17 pixels; 18 are
// counted, so a text near the limit gets the bar rather than losing a line.
// 24 without a screen.
size_t rows_for_height(int height)
{
    if (height <= 0)
        return 24;
    const int rows = height * 7 / 10 / 18;
    return static_cast<size_t>(rows < 1 ? 1 : rows);
}

} // namespace

std::string installed_locale_codeset(const char* name)
{
    // An empty name would ask for the environment's locale.
    if (name == nullptr || name[0] == '\0')
        return "";
    // A locale object of its own: the process's locale stays as it is.
    const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return "";
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
}

std::vector<std::string> message_program_environment(const std::vector<std::string>& environment,
                                                     const std::function<std::string(const char*)>& codeset)
{
    const auto installed = [&](const char* name) { return !codeset(name).empty(); };
    const auto utf8 = [&](const char* name) { return codeset(name) == "UTF-8"; };
    // The variables replaced (an empty value drops one), in the order first set.
    std::vector<std::pair<std::string, std::string>> changes;
    const auto change = [&changes](const char* name, const char* value) {
        for (auto& existing : changes)
            if (existing.first == name) {
                existing.second = value;
                return;
            }
        changes.emplace_back(name, value);
    };
    // setlocale (LC_ALL, "") fails whole when one category names a missing
    // locale, and leaves the program in "C", where UTF-8 reads as nothing.
    if (const char* all = variable_value(environment, "LC_ALL")) {
        if (utf8(all))
            return environment;
        // LC_ALL hides every other variable: what it names, where installed,
        // becomes LANG, beneath a UTF-8 character type.
        const std::string base = installed(all) ? all : fallback_locale;
        change("LC_ALL", "");
        change("LC_CTYPE", utf8(base.c_str()) ? "" : fallback_locale);
        for (const char* category : other_locale_categories)
            change(category, "");
        change("LANG", base.c_str());
    } else {
        const char* lang = variable_value(environment, "LANG");
        if (lang != nullptr && !installed(lang)) {
            change("LANG", fallback_locale);
            lang = fallback_locale;
        }
        const char* character_type = variable_value(environment, "LC_CTYPE");
        if (!utf8(character_type != nullptr ? character_type : lang != nullptr ? lang : "C"))
            change("LC_CTYPE", fallback_locale);
        for (const char* category : other_locale_categories) {
            const char* value = variable_value(environment, category);
            if (value != nullptr && !installed(value))
                change(category, fallback_locale);
        }
    }
    std::vector<std::string> result;
    for (const std::string& entry : environment) {
        const std::string name = variable_name(entry);
        if (std::none_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; }))
            result.push_back(entry);
    }
    for (const auto& c : changes)
        if (!c.second.empty())
            result.push_back(c.first + "=" + c.second);
    return result;
}

std::string message_box_lines(const std::string& text, size_t columns)
{
    if (columns == 0)
        columns = 1;
    std::string result;
    size_t begin = 0;
    for (;;) {
        const size_t end = text.find('\n', begin);
        fit_line(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin), columns, &result);
        if (end == std::string::npos)
            return result;
        result.push_back('\n');
        begin = end + 1;
    }
}

size_t message_box_columns()
{
    int width = 0, height = 0;
    screen_size(&width, &height);
    return columns_for_width(width);
}

void console_print(const char* text)
{
    if (text != nullptr)
        fputs(text, stdout);
    fflush(nullptr);
}

void message_box(const char* title, const char* text)
{
    if (title == nullptr || text == nullptr)
        return;
    if (marn_seams.message_box != nullptr) {
        marn_seams.message_box(title, text);
        return;
    }
    // Library texts, converted one by one: a run left open in the title must
    // not take the text with it.
    const std::string system_title = system_text_from_text(title);
    const std::string system_text = system_text_from_text(text);
    int width = 0, height = 0;
    screen_size(&width, &height);
    const std::string lines = message_box_lines(system_title + ":\n\n" + system_text, columns_for_width(width));
    std::vector<std::string> words;
    if (file_readable("/usr/X11R6/bin/gmessage")) {
        words = {seam_system_path("/usr/X11R6/bin/gmessage"), "-center"};
    } else {
        // The text is UTF-8: xmessage draws it through a font set in its
        // international mode, Latin, Cyrillic, Greek and the East Asian
        // scripts alike. Return, Enter and Escape press the one button. The
        // text widget's WhenNeeded never shows the scroll bar, so the choice
        // is made here: a text taller than the box (at most 0.7 of the
        // screen) gets it always, or nothing tells the reader more follows,
        // with a margin that keeps the first letters clear of it; a shorter
        // one none beside its few lines.
        const bool tall =
            static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1 > rows_for_height(height);
        words = {"xmessage",
                 "-xrm",
                 "*international: true",
                 "-xrm",
                 "*fontSet: -misc-fixed-medium-r-semicondensed--13-*-*-*-*-*-*-*,"
                 "-misc-fixed-medium-r-normal--14-*-*-*-*-*-*-*,-*-*-medium-r-normal--16-*-*-*-*-*-*-*,*",
                 "-xrm",
                 tall ? "*message.scrollVertical: Always" : "*message.scrollVertical: WhenNeeded",
                 "-xrm",
                 "*baseTranslations: #override :<Key>Return: default-exit()\\n"
                 ":<Key>KP_Enter: default-exit()\\n:<Key>Escape: default-exit()"};
        if (tall) {
            words.push_back("-xrm");
            words.push_back("*message.leftMargin: 6");
        }
    }
    if (is_fullscreen() && x_display != nullptr) {
        XUngrabPointer(x_display, CurrentTime);
        XUngrabKeyboard(x_display, CurrentTime);
        pump_events();
    }
    words.push_back("-default");
    words.push_back("OK");
    words.push_back("-buttons");
    words.push_back("OK:2");
    words.push_back(lines);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        environment.push_back(*variable);
    int status = run_and_wait(words, message_program_environment(environment, installed_locale_codeset));
    if (status == 127 || status == 1) {
        // The console is another program's too: it gets the system's UTF-8.
        console_print("\n*\n*\t");
        console_print(system_title.c_str());
        console_print("\n*\n*\t");
        console_print(system_text.c_str());
        console_print("\n*\n*  Press Return\n*\n");
        getchar();
    }
}

INT_U32 get_ms_time()
{
    if (marn_seams.ms_clock != nullptr)
        return marn_seams.ms_clock();
    struct tms unused;
    INT_S32 ticks = static_cast<INT_S32>(times(&unused));
    long double milliseconds = ticks * (1000.0L / sysconf(_SC_CLK_TCK));
    return static_cast<INT_U32>(static_cast<INT_S64>(milliseconds));
}

void sleep_seconds(INT_U32 seconds)
{
    struct timespec rest = {static_cast<time_t>(seconds), 0};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void sleep_ms(INT_U32 milliseconds)
{
    if (milliseconds > 999)
        sleep_seconds(milliseconds / 1000);
    struct timespec rest = {0, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void fatal_exit(const char* message)
{
    // A failure inside the close-down below ends the process at once.
    if (!fatal_exit_running) {
        fatal_exit_running = true;
        close_window_if_open(-1);
        close_display_connection();
        close_joysticks();
        if (message != nullptr) {
            printf("\nError, unable to continue...\n\n%s\n\n", message);
            fflush(nullptr);
        }
    }
    fatal_exit_running = false;
    if (marn_seams.fatal_exit != nullptr)
        marn_seams.fatal_exit(-1);
    exit(-1);
}

void exec_program(FOLDER* folder, const char* name)
{
    if (folder == nullptr || name == nullptr)
        return;
    char joined[FILE_PATH_SIZE];
    if (!join_folder_path(folder, name, joined))
        return;
    std::string path = joined;
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
        chmod(path.c_str(), status.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);
    char* fallback_argv[] = {&path[0], nullptr};
    execve(path.c_str(), main_argv ? main_argv : fallback_argv, main_envp ? main_envp : environ);
}

const char* build_open_url_command(const char* target, bool background)
{
    static char command[2048];
    command[0] = '\0';
    // A target open_url refuses as an option gets no command at all. An
    // empty one still names the opener (menu entries ask for it that way).
    if (target == nullptr || target[0] == '-')
        return command;
    std::string text;
    if (browser_variable() != nullptr) {
        text = "$BROWSER " + shell_quoted(blanks_escaped(target));
    } else {
        switch (choose_desktop_opener()) {
        case OPENER_KFMCLIENT:
            text = "kfmclient exec " + shell_quoted(target);
            break;
        case OPENER_GNOME_OPEN:
            text = "gnome-open " + shell_quoted(target);
            break;
        default:
            text = "konqueror " + shell_quoted(target);
            break;
        }
    }
    if (background)
        text += " &";
    // A cut command could leave the quoted word open: give none at all.
    if (text.size() < sizeof command)
        strcpy(command, text.c_str());
    return command;
}

bool open_url(const char* target)
{
    if (!acceptable_target(target))
        return false;
    const char* browser = browser_variable();
    if (browser == nullptr)
        return start_in_background(opener_words(choose_desktop_opener(), target));
    std::vector<std::string> words;
    for (const char* c = browser; *c;) {
        if (*c == ' ') {
            ++c;
            continue;
        }
        const char* end = strchr(c, ' ');
        size_t length = end ? static_cast<size_t>(end - c) : strlen(c);
        words.emplace_back(c, length);
        c += length;
    }
    if (words.empty())
        return false;
    words.push_back(blanks_escaped(target));
    return start_in_background(words);
}

bool open_url_with_desktop_opener(FOLDER* folder, const char* name)
{
    // The opener takes the system's bytes.
    char joined[FILE_PATH_SIZE];
    if (folder != nullptr && !join_folder_path(folder, name, joined))
        return false;
    const std::string target = folder != nullptr ? std::string(joined) : system_text_from_text(name);
    if (!acceptable_target(target.c_str()))
        return false;
    return start_in_background(opener_words(choose_desktop_opener(), target.c_str()));
}
