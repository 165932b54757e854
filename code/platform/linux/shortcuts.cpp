// Desktop and menu shortcuts. The library texts given here become UTF-8 (the
// entries say Encoding=UTF-8), then every text that reaches a file is encoded
// for the reader of that file: Desktop Entry quoting for Exec lines, sh quoting for
// the menu file's command, the menu file's own quoting for its values. Files
// are written whole into a temporary file beside the target and renamed over
// it, so a link planted at the target is replaced, never written through.
#include "platform/linux/shortcuts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/folder.h"
#include "core/seams.h"
#include "core/system_text.h"
#include "platform/linux/desktop.h"
#include "platform/linux/file_system.h"

namespace {

const char* const desktop_tool = "/usr/bin/xdg-desktop-menu";
const char* const menu_update_tool = "/usr/bin/update-menus";

bool has_line_break(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

bool is_ascii_alphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string alphanumeric_or_underscore(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (!is_ascii_alphanumeric(c))
            c = '_';
    return result;
}

// folder's path, a '/' unless it ends with one, and the name, in the
// system's bytes: the entries and the menu file are UTF-8.
std::string folder_joined(const FOLDER* folder, const char* name)
{
    std::string path = folder->path;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + system_text_from_text(name);
}

std::string target_path(const char* target, const FOLDER* target_folder)
{
    return target_folder != nullptr ? folder_joined(target_folder, target) : system_text_from_text(target);
}

std::string icon_path(const FOLDER* icon_folder, const char* icon_name)
{
    return icon_folder != nullptr && icon_name != nullptr ? folder_joined(icon_folder, icon_name) : std::string();
}

std::vector<std::string> blank_separated_words(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Desktop Entry encoding ---------------------------------------------------

// A string value: the backslash is the value escape.
std::string desktop_string(const std::string& text)
{
    std::string result;
    for (char c : text)
        result += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return result;
}

// One Exec argument in double quotes. Inside the quotes '"', '`', '$' and '\'
// take a backslash, and the value escape doubles every backslash again; '%'
// is doubled so it is never read as a field code.
std::string exec_quoted(const std::string& text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$')
            result += std::string("\\\\") + c;
        else if (c == '\\')
            result += "\\\\\\\\";
        else if (c == '%')
            result += "%%";
        else
            result += c;
    }
    return result + "\"";
}

// Blank-separated words for an Exec line: a word holding a reserved character
// is quoted, the blanks between words still separate them.
std::string exec_words(const std::string& text)
{
    static const char reserved[] = "\t\"'\\><~|&;$*?#()`";
    std::string result;
    for (const std::string& word : blank_separated_words(text)) {
        if (!result.empty())
            result += ' ';
        if (word.find_first_of(reserved) != std::string::npos) {
            result += exec_quoted(word);
            continue;
        }
        for (char c : word)
            result += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return result;
}

// Shell and menu-file encoding ----------------------------------------------

std::string shell_quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Blank-separated words for a sh command line, every shell character escaped.
std::string shell_escaped_words(const std::string& text)
{
    static const char special[] = "\t\"'\\><~|&;$*?#()`[]{}!";
    std::string result;
    for (const std::string& word : blank_separated_words(text)) {
        if (!result.empty())
            result += ' ';
        for (char c : word) {
            if (strchr(special, c) != nullptr)
                result += '\\';
            result += c;
        }
    }
    return result;
}

// A value between the double quotes of a menu file line.
std::string menu_value(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result;
}

// Files and programs ---------------------------------------------------------

// Writes the bytes to folder/name: a temporary file created exclusively in the
// same folder, mode set on the descriptor, every write and the close checked,
// then renamed over the target. Nothing is left behind on failure.
bool write_file_replacing(const std::string& folder, const std::string& name, const std::string& bytes)
{
    std::string temporary = folder + "/.marn-XXXXXX";
    int descriptor = mkostemp(&temporary[0], O_CLOEXEC);
    if (descriptor < 0)
        return false;
    bool written = fchmod(descriptor, 0755) == 0;
    for (size_t done = 0; written && done < bytes.size();) {
        ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            done += static_cast<size_t>(count);
    }
    if (close(descriptor) != 0)
        written = false;
    if (written && rename(temporary.c_str(), (folder + "/" + name).c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

bool is_executable(const char* path) { return access(path, X_OK) == 0; }

// Runs the program at path with the arguments (no shell, no search path) and
// waits for it. Its output is discarded; its result is not looked at.
void run_and_wait(const std::string& path, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words;
    words.push_back(path);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> vector;
    for (std::string& word : words)
        vector.push_back(&word[0]);
    vector.push_back(nullptr);
    pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        int null_device = open("/dev/null", O_WRONLY);
        if (null_device >= 0) {
            dup2(null_device, STDOUT_FILENO);
            close(null_device);
        }
        execv(vector[0], vector.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Names --------------------------------------------------------------------

std::string desktop_folder() { return std::string(get_home_folder()) + "/Desktop"; }

std::string desktop_file_name(const char* name) { return alphanumeric_or_underscore(name) + ".desktop"; }

// "local." followed by section '_' title. At most 247 characters, so that
// the file names made from it (id ".desktop", "marn-" base ".desktop") stay
// within the 255 bytes a file name may have.
std::string menu_id(const char* section, const char* title)
{
    const size_t longest_id = 255 - strlen(".desktop");
    std::string base = std::string(section) + "_" + title;
    std::string id = "local." + alphanumeric_or_underscore(base);
    if (id.size() > longest_id)
        id.resize(longest_id);
    return id;
}

std::string menu_base_name(const std::string& id) { return id.substr(strlen("local.")); }

// One directory id per menu level: "Games", "Games-Tools", ...; an empty
// section still gives one (empty) level.
std::vector<std::string> directory_ids(const std::string& section, std::vector<std::string>* components)
{
    std::vector<std::string> ids;
    std::string previous;
    size_t at = 0;
    for (;;) {
        size_t end = section.find('/', at);
        std::string component = section.substr(at, end == std::string::npos ? std::string::npos : end - at);
        previous = ids.empty() ? alphanumeric_or_underscore(component)
                               : previous + "-" + alphanumeric_or_underscore(component);
        ids.push_back(previous);
        if (components != nullptr)
            components->push_back(component);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return ids;
}

// The opener a link entry runs: the program words and the target as its last
// argument. BROWSER (when it counts) is written with its value now: no desktop
// expands it in an Exec line.
struct OPENER_COMMAND
{
    std::string program_words;
    std::string target;
    bool valid;
};

OPENER_COMMAND opener_command(const std::string& target, bool consult_browser)
{
    OPENER_COMMAND opener = {std::string(), target, false};
    const char* browser = getenv("BROWSER");
    bool uses_browser = consult_browser && browser != nullptr && browser[0] != '\0';
    if (uses_browser) {
        if (has_line_break(browser))
            return opener;
        opener.program_words = browser;
        opener.target.clear();
        for (char c : target)
            opener.target += c == ' ' ? std::string("%20") : std::string(1, c);
        opener.valid = !blank_separated_words(browser).empty();
        return opener;
    }
    // The opener build_open_url_command picks, asked with BROWSER hidden.
    std::string saved_browser = browser != nullptr ? browser : "";
    if (browser != nullptr)
        unsetenv("BROWSER");
    std::string command = build_open_url_command("", false);
    if (browser != nullptr)
        setenv("BROWSER", saved_browser.c_str(), 1);
    const std::string empty_target = " ''";
    if (command.size() <= empty_target.size() ||
        command.compare(command.size() - empty_target.size(), empty_target.size(), empty_target) != 0)
        return opener;
    opener.program_words = command.substr(0, command.size() - empty_target.size());
    opener.valid = true;
    return opener;
}

std::string opener_shell_line(const OPENER_COMMAND& opener, bool background)
{
    return shell_escaped_words(opener.program_words) + " " + shell_quoted(opener.target) + (background ? " &" : "");
}

std::string opener_exec_line(const OPENER_COMMAND& opener)
{
    return exec_words(opener.program_words) + " " + exec_quoted(opener.target);
}

// Hands the desktop entry and one directory entry per menu level to
// xdg-desktop-menu, in a private temporary folder, and removes them again.
void register_with_desktop_tool(const std::string& tool, const std::string& base_name, const std::string& section,
                                const std::string& entry)
{
    std::string folder = std::string(seam_system_path("/tmp")) + "/marn-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr)
        return;
    std::string entry_name = "marn-" + base_name + ".desktop";
    if (write_file_replacing(folder, entry_name, entry)) {
        std::vector<std::string> components;
        std::vector<std::string> ids = directory_ids(section, &components);
        std::vector<std::string> arguments = {"install"};
        for (size_t level = 0; level < ids.size(); ++level) {
            std::string name = "marn-" + ids[level] + ".directory";
            std::string content = "[Desktop Entry]\nValue=1.0\nType=Directory\nName=" +
                                  desktop_string(system_text_from_text(components[level].c_str())) + "\nIcon=folder\n";
            if (write_file_replacing(folder, name, content))
                arguments.push_back(folder + "/" + name);
        }
        if (arguments.size() > 1) {
            arguments.push_back(folder + "/" + entry_name);
            run_and_wait(tool, arguments);
        }
        for (size_t index = 1; index < arguments.size(); ++index)
            unlink(arguments[index].c_str());
        unlink((folder + "/" + entry_name).c_str());
    }
    rmdir(folder.c_str());
}

} // namespace

void create_desktop_shortcut(INT_U8 kind, const char* target, const char* arguments, const char* name,
                             const FOLDER* icon_folder, const char* icon_name, const FOLDER* target_folder)
{
    if (target == nullptr || name == nullptr)
        return;
    std::string path = target_path(target, target_folder);
    std::string words = system_text_from_text(arguments);
    std::string icon = icon_path(icon_folder, icon_name);
    // The file is named from the library text, as remove_desktop_shortcut does.
    const std::string file_name = desktop_file_name(name);
    std::string title = system_text_from_text(name);
    for (const std::string* text : {&path, &words, &icon, &title})
        if (has_line_break(*text))
            return;

    std::string command = exec_quoted(path) + " " + exec_words(words);
    // A URL is a plain string value, not an Exec line: no field codes, no
    // shell quoting inside the quotes.
    std::string link_command = "\"" + path + "\" " + words;
    std::string content;
    switch (kind) {
    case SHORTCUT_APPLICATION:
        content = "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Application\nName=" + desktop_string(title) +
                  "\nComment=" + desktop_string(title) + "\nExec=" + command + "\nIcon=" + desktop_string(icon) + "\n";
        break;
    case SHORTCUT_WEB_LINK:
    case SHORTCUT_FILE_LINK:
        content = "[Desktop Entry]\nEncoding=UTF-8\nValue=1.0\nType=Link\nName=" + desktop_string(title) + "\nIcon=" +
                  desktop_string(icon.empty() ? (kind == SHORTCUT_WEB_LINK ? "www" : "ascii") : icon) +
                  "\nURL=" +
                  desktop_string(kind == SHORTCUT_WEB_LINK ? system_text_from_text(target) : link_command) + "\n";
        break;
    default:
        break;
    }
    write_file_replacing(desktop_folder(), file_name, content);
}

void remove_desktop_shortcut(INT_U8, const char*, const char*, const char* name)
{
    if (name != nullptr)
        unlink((desktop_folder() + "/" + desktop_file_name(name)).c_str());
}

void create_os_menu_shortcut(INT_U8 kind, const char* target, const char* arguments, const char* title,
                             const char* section, const FOLDER* icon_folder, const char* icon_name,
                             const FOLDER* target_folder)
{
    if (target == nullptr || title == nullptr || section == nullptr)
        return;
    std::string path = target_path(target, target_folder);
    std::string words = system_text_from_text(arguments);
    std::string icon = icon_path(icon_folder, icon_name);
    // The id comes from the library texts, as remove_os_menu_shortcut makes it.
    std::string id = menu_id(section, title);
    std::string shown_title = system_text_from_text(title);
    std::string shown_section = system_text_from_text(section);
    for (const std::string* text : {&path, &words, &icon, &shown_title, &shown_section})
        if (has_line_break(*text))
            return;
    if (icon.empty())
        icon = kind == SHORTCUT_APPLICATION ? "exec" : kind == SHORTCUT_WEB_LINK ? "www" : "ascii";

    std::string menu_command;
    std::string exec_line;
    if (kind == SHORTCUT_APPLICATION) {
        menu_command = shell_quoted(path) + " " + shell_escaped_words(words);
        exec_line = exec_quoted(path) + " " + exec_words(words);
    } else {
        OPENER_COMMAND opener = opener_command(path, kind == SHORTCUT_WEB_LINK);
        if (!opener.valid)
            return;
        menu_command = opener_shell_line(opener, kind != SHORTCUT_WEB_LINK);
        exec_line = opener_exec_line(opener);
    }
    std::string menu_line = "?package(" + id + "): command=\"" + menu_value(menu_command) + "\" icon=\"" +
                            menu_value(icon) + "\" section=\"" + menu_value(shown_section) + "\" title=\"" +
                            menu_value(shown_title) + "\" needs=\"x11\" startup_notify=\"true\"\n";

    std::string menu_file = id + ".desktop";
    bool menu_written = write_file_replacing(seam_system_path("/usr/lib/menu"), menu_file, menu_line);
    if (!menu_written) {
        std::string user_menu = std::string(get_home_folder()) + "/.menu";
        mkdir(user_menu.c_str(), 0777);
        menu_written = write_file_replacing(user_menu, menu_file, menu_line);
    }

    std::string tool = seam_system_path(desktop_tool);
    if (is_executable(tool.c_str())) {
        std::string entry = "[Desktop Entry]\nValue=1.0\nType=Application\nName=" + desktop_string(shown_title) +
                            "\nExec=" + exec_line + "\nIcon=" + desktop_string(icon) + "\n";
        register_with_desktop_tool(tool, menu_base_name(id), section, entry);
    }

    std::string update = seam_system_path(menu_update_tool);
    if (menu_written && is_executable(update.c_str()))
        run_and_wait(update, {});
}

void remove_os_menu_shortcut(INT_U8, const char*, const char*, const char* title, const char* section)
{
    if (title == nullptr || section == nullptr)
        return;
    std::string id = menu_id(section, title);
    unlink((std::string(seam_system_path("/usr/lib/menu")) + "/" + id + ".desktop").c_str());
    unlink((std::string(get_home_folder()) + "/.menu/" + id + ".desktop").c_str());

    std::string tool = seam_system_path(desktop_tool);
    if (is_executable(tool.c_str())) {
        // The tool takes only the base names from these paths; nothing is read.
        std::string temporary = seam_system_path("/tmp");
        std::vector<std::string> arguments = {"uninstall"};
        for (const std::string& directory_id : directory_ids(section, nullptr))
            arguments.push_back(temporary + "/marn-" + directory_id + ".directory");
        arguments.push_back(temporary + "/marn-" + menu_base_name(id) + ".desktop");
        run_and_wait(tool, arguments);
    }

    std::string update = seam_system_path(menu_update_tool);
    if (is_executable(update.c_str()))
        run_and_wait(update, {});
}
