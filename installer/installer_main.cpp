// The installer's application hooks and its static start-up: the settings the
// library reads, the "Installer Debug" stream and the single page manager.
#include <cstdlib>

#include "application.h"
#include "elf_end.h"
#include "core/debug_stream.h"
#include "platform/linux/app_hooks.h"
#include "wm/page_manager.h"

namespace {

WM_PAGE_MANAGER* installer_page_manager = nullptr;   // owned
bool ended_in_order = false;                        // app_exit has run

// Registered once app_init has returned, so it runs before the destructors of
// the statics the pages use (the database, the window's images). After an
// abnormal end (an X error, a fatal exit) pages may still be live and refer to
// screen state already gone: the manager is then left to the end of the
// process, still reachable.
void destroy_page_manager()
{
    if (!ended_in_order)
        return;
    delete installer_page_manager;
    installer_page_manager = nullptr;
}

} // namespace

// Runs before main: everything here must be ready when the library starts.
void installer_static_init()
{
    fill_application_settings();
    installer_debug_stream();
    installer_page_manager = new WM_PAGE_MANAGER(1, -1);
}

namespace {

struct STATIC_INIT
{
    STATIC_INIT() { installer_static_init(); }
};
const STATIC_INIT static_init;

} // namespace

// Marks this image as the installer: the packing tool appends data only to it.
__attribute__((used, section(INSTALLER_MARK_SECTION))) extern const char installer_mark[] = "MARN installer";

void app_init(INT_S16 argument_count, char** argument_vector)
{
    installer_init(argument_count, argument_vector);
    atexit(destroy_page_manager);
}
bool app_run() { return installer_run(); }
void app_exit()
{
    installer_exit();
    ended_in_order = true;
}
void app_exit_hook_2() {}
void app_exit_hook_3() {}
