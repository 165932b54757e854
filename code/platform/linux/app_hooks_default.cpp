// Stand-in hooks for programs that link the library without being an
// application (fuzz targets, benchmarks). They are weak: an application's own
// definitions take their place.
#include "platform/linux/app_hooks.h"

__attribute__((weak)) void app_init(INT_S16, char**) {}
__attribute__((weak)) bool app_run() { return false; }
__attribute__((weak)) void app_exit() {}
__attribute__((weak)) void app_exit_hook_2() {}
__attribute__((weak)) void app_exit_hook_3() {}
