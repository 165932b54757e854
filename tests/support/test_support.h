#pragma once
// Shared helpers for the tests: a private temporary tree, the seams pointed into
// it, and application hooks that a test can replace.
#include <functional>
#include <string>
#include <vector>
#include "core/types.h"

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it (links
// are removed, never followed) when the object goes.
class TEMP_TREE
{
public:
    TEMP_TREE();
    ~TEMP_TREE();
    TEMP_TREE(const TEMP_TREE&) = delete;
    TEMP_TREE& operator=(const TEMP_TREE&) = delete;

    const std::string& path() const { return root; }
    // path() + "/" + relative
    std::string sub(const std::string& relative) const;
    // Creates the parent folders as needed and writes the bytes.
    void write_file(const std::string& relative, const std::string& bytes) const;
    std::string read_file(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void make_folder(const std::string& relative) const;

private:
    std::string root;
};

// Points the home-folder and system-root seams into a TEMP_TREE ("home" and
// "root" below it), and the message box at a recorder; restores all seams when
// it goes. Use it in every test that may touch the home folder or system paths.
class SEAM_SCOPE
{
public:
    explicit SEAM_SCOPE(const TEMP_TREE& tree);
    ~SEAM_SCOPE();
    SEAM_SCOPE(const SEAM_SCOPE&) = delete;
    SEAM_SCOPE& operator=(const SEAM_SCOPE&) = delete;

    std::string home;
    std::string root;
    // Every message box shown while the scope lives, as "title|text".
    static std::vector<std::string> message_boxes;
};

// Application hooks for the library's entry point. Each defaults to doing
// nothing (app_run answers false); tests assign what they need and call
// reset_test_app() afterwards.
struct TEST_APP
{
    std::function<void(INT_S16, char**)> init;
    std::function<bool()> run;
    std::function<void()> exit;
    std::function<void()> exit_hook_2;
    std::function<void()> exit_hook_3;
};
extern TEST_APP test_app;
void reset_test_app();

// Reads a whole file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);
// The folder of the running test program: the programs the build makes for
// the tests lie beside it.
std::string test_program_folder();
