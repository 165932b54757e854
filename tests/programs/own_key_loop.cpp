// A program that shows a page for a while, then waits for keys in a loop of
// its own: it pumps, reads the keysym and the typed characters, and prints
// what came once Escape has come or a quit request ended the wait. The test
// types at it with xdotool, as a person and as a program types.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/colour.h"
#include "platform/linux/app_hooks.h"
#include "platform/linux/desktop.h"
#include "platform/linux/entry.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/frame_dispatch.h"
#include "wm/page_manager.h"

namespace
{

WM_PAGE_MANAGER* manager = nullptr;   // owned
int frames_run = 0;

void empty_page(WM_PAGE_MANAGER*) {}

const char* key_name(INT_U32 keysym)
{
    switch (keysym)
    {
    case 0xFF09: return "Tab";
    case 0xFF0D: return "Return";
    case 0xFF1B: return "Escape";
    default: return nullptr;
    }
}

// The characters typed, control characters as \xHH.
std::string shown(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        char hex[8];
        snprintf(hex, sizeof hex, c < 32 ? "\\x%02X" : "%c", c);
        out += hex;
    }
    return out;
}

// Waits for keys until a second and a half after Escape, or until a quit
// request; then prints the characters, the keys and how often the loop
// pumped in its last second, when nothing was typed any more.
void wait_for_keys()
{
    printf("waiting\n");
    fflush(stdout);
    using CLOCK = std::chrono::steady_clock;
    std::string text, keys;
    std::vector<CLOCK::time_point> pumps;
    const auto give_up = CLOCK::now() + std::chrono::seconds(30);
    auto until = give_up;
    while (!quit_flag && CLOCK::now() < until)
    {
        pump_events();
        process_pending_signals();
        pumps.push_back(CLOCK::now());
        const INT_U32 keysym = get_last_keysym();
        for (INT_U8 c = key_queue_pop(); c != 0; c = key_queue_pop())
            text += static_cast<char>(c);
        if (const char* name = key_name(keysym))
        {
            keys += std::string(keys.empty() ? "" : " ") + name;
            if (keysym == 0xFF1B)
                until = CLOCK::now() + std::chrono::milliseconds(1500);
        }
    }
    const auto last_second = CLOCK::now() - std::chrono::seconds(1);
    long recent = 0;
    for (const auto& when : pumps)
        recent += when > last_second ? 1 : 0;
    printf("text=%s\nkeys=%s\npumps_in_the_last_second=%ld\n", shown(text).c_str(), keys.c_str(), recent);
    fflush(stdout);
}

}   // namespace

void app_init(INT_S16, char**)
{
    WINDOW_REQUEST request = {"Own key loop", 320, 200, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, -1, -1};
    if (!open_window(&request, 0))
        fatal_exit("Unable to open the display.");
    set_close_request_hook(accept_close_request);
    manager = new WM_PAGE_MANAGER(1, -1);
    const ARGB_COLOUR paper = make_colour(255, 40, 60, 90);
    manager->screen_images[0].create(320, 200);
    manager->screen_images[0].clear(&paper, 1);
    manager->request_page(0, empty_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
}

bool app_run()
{
    // A page for thirty frames, then the program's own loop.
    if (++frames_run < 30)
        return manager->run_frame(1) != ACTION_QUIT;
    wait_for_keys();
    return false;
}

void app_exit()
{
    delete manager;
    manager = nullptr;
}

void app_exit_hook_2() {}
void app_exit_hook_3() {}
