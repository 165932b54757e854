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

#include "platform/linux/gl_driver_scope.h"
#include "running_program.h"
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
        // The shim comes before the sanitizer's runtime in the list of
        // libraries, which the runtime would otherwise refuse.
        std::vector<std::string> environment = {"LD_PRELOAD=" + shim, "MARN_SHIM_LEAK=" + std::string(c.where),
                                                "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
        for (const std::string& entry : plain_environment(server.name, tree)) {
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
                environment[2] += ":" + entry.substr(13);
            else
                environment.push_back(entry);
        }
        RUNNING_PROGRAM child(program, tree, environment, tree.sub("output.txt"));
        ASSERT_GT(child.pid, 0);
        // Once the block is lost the window is up; SIGTERM then ends the
        // program through its close-request hook, and the leak check runs.
        const bool lost = installer_session::wait_until(
            [&] { return child.reaped() || tree.read_file("output.txt").find(c.lost_in) != std::string::npos; }, 20,
            20);
        child.stop(20);
        const std::string output = tree.read_file("output.txt");
        if (!lost && !c.reported)
            GTEST_SKIP() << "the server offers no GLX: no GL call was made\n" << output;
        EXPECT_NE(output.find(c.lost_in), std::string::npos) << output;
        EXPECT_EQ(c.reported, output.find("LeakSanitizer") != std::string::npos) << output;
        EXPECT_EQ(c.reported, !child.exited_cleanly()) << "status " << child.status << "\n" << output;
    }
}
