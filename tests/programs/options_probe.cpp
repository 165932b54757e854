// A minimal application for tests that run the library's start-up as a child
// process: it prints the arguments it receives after the library took its own.
#include <cstdio>
#include "platform/linux/app_hooks.h"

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
