// The application's hooks. Until the installer takes this place the program only
// runs the library's start-up (its "--marn" options) and ends at once.
#include "platform/linux/app_hooks.h"

void app_init(INT_S16, char**) {}
bool app_run() { return false; }
void app_exit() {}
void app_exit_hook_2() {}
void app_exit_hook_3() {}
