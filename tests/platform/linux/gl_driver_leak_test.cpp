// The GL driver's blocks and the leak check. Mesa keeps blocks for the life
// of the process and unloads itself with the display, so a sanitizer's leak
// report cannot name it. A stand-in driver (tests/shims/gl_leak_shim.cpp,
// preloaded) loses blocks inside the GLX calls the library makes: the
// program still ends cleanly. The same block lost outside any GL call is
// reported: the check stays on for everything else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../installer/installer_session.h"
#include "platform/linux/gl_driver_scope.h"
#include "test_support.h"
#include "x_test_server.h"

namespace
{

#if defined(MARN_LEAK_CHECKED)
constexpr bool leak_checked = true;
#else
constexpr bool leak_checked = false;
#endif

} // namespace

TEST(GlDriverLeaks, BlocksLostInsideGlCallsAreLeftOutAndOthersAreReported)
{
    const std::string program = test_program_folder() + "/first_app";
    const std::string shim = test_program_folder() + "/libgl_leak_shim.so";
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
    ASSERT_EQ(access(shim.c_str(), R_OK), 0) << shim;
    START_X_TEST_SERVER(server);
    const struct
    {
        const char* where;   // MARN_SHIM_LEAK
        const char* lost_in;
        bool reported;
    } cases[] = {
        {"gl", "glXQueryExtension", false},
        {"x", "XMapWindow", leak_checked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost_in);
        TEMP_TREE tree;
        tree.make_folder("home");
        const std::string log = tree.sub("output.txt");
        // The shim comes before the sanitizer's runtime in the list of
        // libraries, which the runtime would otherwise refuse.
        std::string asan_options = "detect_leaks=1:verify_asan_link_order=0";
        if (const char* value = getenv("ASAN_OPTIONS"))
            asan_options += std::string(":") + value;
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin",       "DISPLAY=" + server.name,
                                                "HOME=" + tree.sub("home"), "TMPDIR=" + tree.path(),
                                                "LD_PRELOAD=" + shim,       "MARN_SHIM_LEAK=" + std::string(c.where),
                                                "ASAN_OPTIONS=" + asan_options};
        for (const char* name : {"LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        const pid_t child = installer_session::start_program(program, tree.path(), environment, log);
        ASSERT_GT(child, 0);
        int status = 0;
        bool ended = false;
        const auto reaped = [&] {
            if (!ended && waitpid(child, &status, WNOHANG) == child)
                ended = true;
            return ended;
        };
        // Once the block is lost the window is up; SIGTERM then ends the
        // program through its close-request hook, and the leak check runs.
        const bool lost = installer_session::wait_until(
            [&] { return reaped() || tree.read_file("output.txt").find(c.lost_in) != std::string::npos; }, 20, 20);
        if (!ended)
            kill(child, SIGTERM);
        EXPECT_TRUE(installer_session::wait_until(reaped, 20, 20)) << "the program did not end";
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        const std::string output = tree.read_file("output.txt");
        if (!lost && c.reported == false)
            GTEST_SKIP() << "the server offers no GLX: no GL call was made\n" << output;
        EXPECT_NE(output.find(c.lost_in), std::string::npos) << output;
        EXPECT_EQ(c.reported, output.find("LeakSanitizer") != std::string::npos) << output;
        EXPECT_EQ(c.reported, !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status << "\n"
                                                                                 << output;
    }
}
