// A minimal application for tests that run the library's start-up as a child
// process: it prints the arguments it receives after the library took its own.
// MARN_TEST_HOME and MARN_TEST_ROOT point the home-folder and system-root seams
// into the test's own tree, so nothing the run makes lands outside it.
#include <cstdio>
#include <cstdlib>
#include "core/seams.h"
#include "platform/linux/app_hooks.h"

namespace {
struct PROBE_SEAMS
{
    PROBE_SEAMS()
    {
        if (const char* home = getenv("MARN_TEST_HOME"))
            marn_seams.home_folder = home;
        if (const char* root = getenv("MARN_TEST_ROOT"))
            marn_seams.system_root = root;
    }
} probe_seams;
} // namespace

void app_init(INT_S16 argument_count, char** argument_vector)
{
    printf("app_init %d\n", argument_count);
    for (int i = 0; i < argument_count; ++i)
        printf("arg %d: %s\n", i, argument_vector[i]);
    fflush(stdout);
}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}
