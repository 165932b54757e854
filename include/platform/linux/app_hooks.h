#pragma once
// The hooks the application defines under these fixed names; the library's entry
// point calls them (see entry.h for the order).
#include "core/types.h"

void app_init(INT_S16 argument_count, char** argument_vector);
bool app_run();
void app_exit();
void app_exit_hook_2();
void app_exit_hook_3();
