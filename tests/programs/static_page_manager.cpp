// An application whose page manager is a static object, as the installer's
// is: the pop-up list, the dirty list and the frame globals must serve static
// constructors and destructors of any file. It shows one page for two frames
// and prints what happened; the exit hook and the static destructors close
// the rest. MARN_TEST_HOME and MARN_TEST_ROOT point the seams into the test's
// tree.
#include <cstdio>
#include <cstdlib>

#include "core/seams.h"
#include "platform/linux/app_hooks.h"
#include "wm/page_manager.h"
#include "wm/screen_object.h"

namespace
{

struct SEAMS_FROM_ENVIRONMENT
{
    SEAMS_FROM_ENVIRONMENT()
    {
        if (const char* home = getenv("MARN_TEST_HOME"))
            marn_seams.home_folder = home;
        if (const char* root = getenv("MARN_TEST_ROOT"))
            marn_seams.system_root = root;
    }
} seams_from_environment;

// Destroyed after everything below: the toolkit's lists are still usable.
struct LAST_WORDS
{
    ~LAST_WORDS()
    {
        printf("exit: pop-ups %d, page manager %s\n", (int)popup_list.count, page_manager ? "left" : "gone");
        fflush(stdout);
    }
} last_words;

// A pop-up opened before the page manager exists.
struct EARLY_POPUP
{
    EARLY_POPUP() { add_popup(nullptr, new WM_SCREEN_OBJECT(0, nullptr, nullptr, 0), false); }
} early_popup;

WM_PAGE_MANAGER manager(1, -1);

int released = 0;

void release_page(void** data)
{
    released++;
    *data = nullptr;
}

void build_page(WM_PAGE_MANAGER* owner)
{
    WM_SCREEN_OBJECT* widget = new WM_SCREEN_OBJECT(1, nullptr, nullptr, 0);
    widget->focusable = 1;
    owner->current_area->add_child(widget, false);
}

int frames = 0;

}   // namespace

void app_init(INT_S16, char**)
{
    static int data = 0;
    manager.request_page(0, build_page, release_page, &data, nullptr, 1, 0, nullptr);
}

bool app_run()
{
    ACTION_CODE code = manager.run_frame(0);
    printf("frame %d: code %d, widgets %d, pop-ups %d\n", frames, (int)code, (int)manager.areas[0].children.count,
           (int)popup_list.count);
    return ++frames < 2;
}

void app_exit()
{
    printf("app_exit: released %d, widgets %d, pop-ups %d\n", released, (int)manager.areas[0].children.count,
           (int)popup_list.count);
    fflush(stdout);
}

void app_exit_hook_2() {}
void app_exit_hook_3() {}
