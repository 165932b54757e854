#pragma once
// What the machine is and what the platform layer supports on it.
#include "core/types.h"

// The caller owns the record; os_text, cpu_speeds and disk_free_space are
// array allocations (new[]) owned by the record. A new record (however it is
// made, also as a member of a larger record) has none and every value 0; the
// destructor frees them.
struct SYSTEM_INFO
{
    SYSTEM_INFO() = default;
    ~SYSTEM_INFO();
    SYSTEM_INFO(const SYSTEM_INFO&) = delete;
    SYSTEM_INFO& operator=(const SYSTEM_INFO&) = delete;

    INT_U32 os_code = 0;                    // 1 Linux
    INT_U32 os_version = 0;                 // 0x0101 64-bit, 0x0100 32-bit
    char* os_text = nullptr;                // owned: uname system name and release
    INT_U8 desktop_icons = 0;
    INT_U8 desktop_menu = 0;
    char computer_name[256] = {};           // host name cut at its first '.'
    INT_S32 cpu_count = 0;
    INT_U32 cpu_type = 0;                   // 2 Intel, 1 AMD, 0 other
    INT_S32* cpu_speeds = nullptr;          // owned: cpu_count MHz values
    INT_U32 byte_order = 0;                 // 0 least significant byte first
    INT_U32 physical_memory = 0;            // megabytes
    INT_U32 virtual_memory = 0;
    INT_U32 free_physical_memory = 0;
    INT_U32 free_virtual_memory = 0;
    INT_U8 system_folders = 0;
    INT_S16 disk_count = 0;
    INT_U32* disk_free_space = nullptr;     // owned: disk_count free megabytes
    INT_U8 fullscreen = 0;
    INT_U8 windowed = 0;
    INT_U8 optional_window_borders = 0;
    INT_U8 window_positioning = 0;
    char host_name[100] = {};
    char ip_address[20] = {};
    INT_U8 hardware_keyboard = 0;
    INT_U8 mouse = 0;
    INT_U16 mouse_buttons = 0;
    INT_U8 joystick = 0;
    INT_U8 joystick_1_connected = 0;
    INT_U8 multiple_windows = 0;
    INT_U8 speaking_text = 0;
    INT_U8 disable_logout = 0;
};

// Frees the record's arrays of an earlier gathering and fills every field.
// Safe before main: it uses no other global object, starts no shell, and
// bounds the own-host lookup, the drive queries and the word-size query in
// time.
void gather_system_info(SYSTEM_INFO* info);
// Frees the record's owned texts and arrays and sets them to null.
void release_system_info(SYSTEM_INFO* info);

// The readers of gather_system_info, over the text of the files so they can be
// fed any content.
// "/proc/cpuinfo": CPU count (at least 1), type and speeds (a new array; the
// record's old one must already be freed).
void read_cpuinfo_text(const char* text, SYSTEM_INFO* info);
// "/proc/meminfo": the four memory values in megabytes; 0 for what is missing.
void read_meminfo_text(const char* text, SYSTEM_INFO* info);
// The host name cut at its first '.' into output (256 bytes).
void computer_name_from_host(const char* host, char* output);
// Free megabytes of the file system holding path, 0 when its statistics do not
// arrive within timeout_ms.
INT_U32 free_megabytes_within(const char* path, INT_U32 timeout_ms);
// Free megabytes from file-system statistics, without overflow (saturates).
INT_U32 free_megabytes(INT_U64 available_blocks, INT_U64 block_size);
// The value "getconf LONG_BIT" prints, or 0 when it cannot be run in time.
INT_S32 system_word_size();
// The same, asked anew (system_word_size keeps the first answer): 0 when
// getconf cannot be started or has not ended within timeout_ms.
INT_S32 word_size_within(INT_U32 timeout_ms);
