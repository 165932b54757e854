/*
 * Implements the shared test helpers: a temporary tree made with mkdtemp and removed recursively
 * when it goes, and a seam scope that points the library's home-folder and system-root seams into
 * that tree and records message boxes. It also defines the application entry hooks, each of which
 * forwards to whatever function a test stored in test_app. A SEAM_SCOPE hands the seams c_str()
 * pointers into its own home and root strings, so the seams are valid only while the scope lives.
 * A static object at the end sets the message-box seam to the recorder during static
 * initialisation.
 */
#include "test_support.h"

#include "platform/linux/platform_folders.h"
#include "core/seams.h"
#include "platform/linux/app_hooks.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes depth first. It uses lstat, so a symbolic link is unlinked like a file and its target is
// never entered. A path that cannot be stat'ed is skipped silently, and every failure along the
// way is ignored.
void remove_tree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                    continue;
                remove_tree(path + "/" + entry->d_name);
            }
            closedir(dir);
        }
        chmod(path.c_str(), 0700);
        // rmdir fails, without notice, if any child could not be removed above.
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void make_parents(const std::string& path)
{
    // Makes every prefix that ends just before a '/'. The search starts at index 1 so that a
    // leading '/' gives no empty path. For "/a/b/c.txt" it calls mkdir on "/a" and "/a/b" but not
    // on the last part. mkdir failing on an existing folder is harmless here.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

TEMP_TREE::TEMP_TREE()
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/marn-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        perror("mkdtemp");
        abort();
    }
    // Resolve links (e.g. /tmp on another mount) so paths compare as the library sees them.
    char* real = realpath(buffer.data(), nullptr);
    root = real ? real : buffer.data();
    free(real);
}

TEMP_TREE::~TEMP_TREE() { remove_tree(root); }

std::string TEMP_TREE::sub(const std::string& relative) const { return root + "/" + relative; }

void TEMP_TREE::write_file(const std::string& relative, const std::string& bytes) const
{
    std::string path = sub(relative);
    make_parents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TEMP_TREE::read_file(const std::string& relative) const { return read_whole_file(sub(relative)); }

bool TEMP_TREE::exists(const std::string& relative) const
{
    struct stat st;
    return lstat(sub(relative).c_str(), &st) == 0;
}

void TEMP_TREE::make_folder(const std::string& relative) const
{
    // The trailing slash makes make_parents create the last part too: "root/tmp" makes ".../root"
    // and then ".../root/tmp".
    std::string path = sub(relative) + "/";
    make_parents(path);
}

std::string test_program_folder()
{
    char self[PATH_MAX];
    // readlink does not NUL-terminate, so the string is built from the returned length; a failure
    // answers the current folder.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return ".";
    const std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SEAM_SCOPE::message_boxes;

static void record_message_box(const char* title, const char* text)
{
    // A null title or text becomes empty, so each record has the "title|text" form.
    SEAM_SCOPE::message_boxes.push_back(std::string(title ? title : "") + "|" + (text ? text : ""));
}

SEAM_SCOPE::SEAM_SCOPE(const TEMP_TREE& tree) : home(tree.sub("home")), root(tree.sub("root"))
{
    tree.make_folder("home");
    tree.make_folder("root/tmp");
    tree.make_folder("root/opt");
    tree.make_folder("root/usr/lib/menu");
    message_boxes.clear();
    // These pointers refer to this object's own strings; the destructor clears them before the
    // strings go.
    marn_seams.home_folder = home.c_str();
    marn_seams.system_root = root.c_str();
    marn_seams.message_box = record_message_box;
    // "$TEMP" is made once a run and kept: one made under other roots (a test
    // before this one, or none) is not this tree's.
    recorded_temp_folder[0] = '\0';
}

SEAM_SCOPE::~SEAM_SCOPE()
{
    marn_seams.home_folder = nullptr;
    marn_seams.system_root = nullptr;
    // The message box goes back to the recorder, not to null, so the program-wide default set by
    // default_seams still holds after the scope.
    marn_seams.message_box = record_message_box;
    recorded_temp_folder[0] = '\0';
}

TEST_APP test_app;

// Assigning a fresh TEST_APP empties every std::function. Each forwarding hook below then does
// nothing, and app_run answers false.
void reset_test_app() { test_app = TEST_APP(); }

void app_init(INT_S16 argument_count, char** argument_vector)
{
    if (test_app.init)
        test_app.init(argument_count, argument_vector);
}

bool app_run() { return test_app.run ? test_app.run() : false; }

void app_exit()
{
    if (test_app.exit)
        test_app.exit();
}

void app_exit_hook_2()
{
    if (test_app.exit_hook_2)
        test_app.exit_hook_2();
}

void app_exit_hook_3()
{
    if (test_app.exit_hook_3)
        test_app.exit_hook_3();
}

namespace {
// No test may ever start a message program (it would wait for a click): record
// message boxes from the start of every test program.
struct DEFAULT_SEAMS
{
    DEFAULT_SEAMS() { marn_seams.message_box = record_message_box; }
} default_seams;
} // namespace
