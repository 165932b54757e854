#pragma once
// Test seams. Each is null by default, and then the library behaves as it always
// does. Tests set them to keep the process from waiting for a click, to watch a
// fatal exit, to fix the clock, and to keep a test run as root inside its own
// temporary tree.
#include "core/types.h"
#include <ctime>

struct MARN_SEAMS
{
    // Called instead of starting a message program (xmessage/gmessage).
    void (*message_box)(const char* title, const char* text);
    // Called instead of exit() by fatal_exit. It must not return: tests either
    // run the fatal path in a child process or throw from here.
    void (*fatal_exit)(int status);
    // Replaces the millisecond clock (get_ms_time).
    INT_U32 (*ms_clock)();
    // Replaces time(nullptr) where the library reads the wall clock.
    time_t (*wall_clock)();
    // Replaces the home folder (get_home_folder) when not null.
    const char* home_folder;
    // When not null, prefixed to the system paths the library uses: "/opt",
    // "/usr/lib/menu", "/tmp" and the programs it starts by absolute path.
    const char* system_root;
    // Replaces the key snapshot is_key_down answers from: when not null,
    // is_key_down (keysym) answers held_keys (keysym), with or without a window.
    bool (*held_keys)(INT_U32 keysym);
};

extern MARN_SEAMS marn_seams;

// Joins the system root seam (if any) in front of an absolute system path.
// The result lives in a buffer that stays valid until the next call.
const char* seam_system_path(const char* path);
