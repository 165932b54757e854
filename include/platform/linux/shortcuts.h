#pragma once
// Desktop and menu shortcuts: a desktop entry in the user's "Desktop" folder,
// a Debian menu file (in "/usr/lib/menu", else the user's ".menu" folder)
// followed by update-menus, and, where xdg-desktop-menu is installed, a
// desktop entry with one directory entry per menu level handed to that tool.
//
// Failures leave the shortcut missing and are not reported. A line break in
// any text that would go into these files refuses the whole shortcut, and no
// shortcut file is ever written through a symbolic link.
#include "core/types.h"

class FOLDER;

// Shortcut kinds.
enum : INT_U8
{
    SHORTCUT_APPLICATION = 1,
    SHORTCUT_WEB_LINK = 2,
    SHORTCUT_FILE_LINK = 3
};

// target: a program, file name or web address, joined to target_folder when
// one is given. arguments: words separated by blanks (null = none). The icon
// needs both icon_folder and icon_name. Nothing is kept of the pointers.
void create_desktop_shortcut(INT_U8 kind, const char* target, const char* arguments, const char* name,
                             const FOLDER* icon_folder, const char* icon_name, const FOLDER* target_folder);
// Deletes the desktop entry create_desktop_shortcut writes for the name; a
// missing file is no error.
void remove_desktop_shortcut(INT_U8 kind, const char* target, const char* arguments, const char* name);

// section: the menu path, levels separated by '/'.
void create_os_menu_shortcut(INT_U8 kind, const char* target, const char* arguments, const char* title,
                             const char* section, const FOLDER* icon_folder, const char* icon_name,
                             const FOLDER* target_folder);
// Only the title and section are used.
void remove_os_menu_shortcut(INT_U8 kind, const char* target, const char* arguments, const char* title,
                             const char* section);
