#pragma once
// FOLDER: a directory named by a path variable ("$APP", "$USERPREFS/debug",
// "$TEMP", ...), resolved against the platform folders with the library's
// order of preference and fallbacks, and stored in a portable form.
#include "core/data_device.h"
#include "core/types.h"

enum { FOLDER_PATH_SIZE = 2048 };

// Stored form: u8 tag (255: portable path text; 1: absolute path written on
// this platform; other values: another platform's absolute path), then 2048
// bytes of terminated text, zero-filled. Only tag 255 is written.
enum { FOLDER_TAG_PATH_TEXT = 255, FOLDER_TAG_LINUX = 1 };

class FOLDER : public DATA_DEVICE_CLIENT
{
public:
    // A new folder names "$APP".
    FOLDER();
    ~FOLDER() override;
    FOLDER(const FOLDER&) = default;
    FOLDER& operator=(const FOLDER&) = default;

    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // One variable or alias, no subfolders. create lets the platform layer and
    // the fallbacks make missing folders; no_fallback turns the fallbacks off;
    // skip_platform goes to the fallbacks at once. A text naming no variable or
    // alias sets and logs the last error 0x000C, names "$APP" and answers false.
    bool set(const char* variable, INT_U8 create = 0, INT_U8 no_fallback = 0, INT_U8 skip_platform = 0);
    bool set(const char* variable, INT_U8 create, const FOLDER* here, INT_U8 no_fallback, INT_U8 skip_platform);

    // Texts such as "$USERPREFS/debug", "$HERE/../images" or "../x". An
    // unknown variable is handled as by set: "$APP", false. Only path-variable
    // and relative texts: an absolute path such as "/srv/data" also names
    // "$APP" and answers false, so files go beside the executable. For an
    // absolute folder use folder_set_if_directory (platform/linux/file_system.h).
    bool set_path(const char* text);
    bool set_path(const char* text, INT_U8 create_subfolders, const FOLDER* here, INT_U8 create_variable,
                  INT_U8 no_fallback, INT_U8 skip_platform);

    // The folder as a text set_path accepts (output holds FOLDER_PATH_SIZE
    // bytes): relative to relative_to as a "$HERE" text when given, else the
    // variable text.
    void get_path_text(char* output, const FOLDER* relative_to = nullptr) const;
    void get_variable_path_text(char* output) const;
    static void get_relative_path_text(const FOLDER* base, const FOLDER* folder, char* output);
    // Writes the 2048-byte variable text, zero-filled after its terminator.
    bool write_path_text(DATA_DEVICE* device) const;

    // An absolute directory path, at most 2047 characters, normally without a
    // trailing '/'; empty stands for "/".
    char path[FOLDER_PATH_SIZE];
};

// Absolute path of a path text, with file_name joined when given, as a
// library text (system_text_from_text gives the bytes to open). The result
// lives in a process-wide buffer valid until the next call; empty when the
// result would exceed 2047 characters or a variable is unknown (logged as by
// FOLDER::set).
const char* expand_path_text(const char* text, const char* file_name);

// Base override: while in force "$APP" and "$BASE" are this folder and the
// platform folders are asked with this application name (not at all when it
// is empty).
void set_base_path(const FOLDER* folder, const char* application_name);
void clear_base_path();
void get_base_path(FOLDER* folder, char* application_name, INT_U16 size);

// Icon override: while in force "$ICONDATA" is this folder.
void set_icon_path(const FOLDER* folder);
void clear_icon_path();
void get_icon_path(FOLDER* folder);

// Writes every variable's resolution to the "Default Path Trace" stream.
void print_default_paths();
