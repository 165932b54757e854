// Toolkit frame costs on an 800x600 page shaped like the installer's: a dialog
// with a title and ten buttons, a grid of twenty text cells with its scroll
// bar, and a progress bar. The title, the cells and the bar's texts use real
// text (DejaVu Sans). Prints a full repaint and an idle run_frame beside the
// 16.7 ms frame budget and a memcpy of the back buffer in the same run, the
// installer's per-file step (value, redraw_now, step) beside that memcpy, then
// an idle frame in a real window on a private Xvfb, where is_key_down asks
// the server for the input focus on every call.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"
#include "core/folder.h"
#include "core/seams.h"
#include "graphics/font.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/button.h"
#include "wm/caption.h"
#include "wm/dialog.h"
#include "wm/frame_dispatch.h"
#include "wm/frame_painter.h"
#include "wm/grid.h"
#include "wm/page_manager.h"
#include "wm/progress_bar.h"
#include "wm/screen_object.h"
#include "wm/scroll_bar.h"

namespace
{

// One frame at 60 frames a second, about 16.67 ms; the printed budget percentages divide by it.
constexpr double FRAME_BUDGET_MS = 1000.0 / 60.0;

// The captions' text face: DejaVu Sans as the back buffer's default font.
void use_text_font()
{
    // The value -2 stands for "no load tried yet", so later calls reuse the slot the first load
    // returned instead of loading the face again.
    static INT_S16 slot = -2;
    if (slot == -2)
    {
        slot = load_dejavu_face("DejaVuSans.ttf", nullptr);
        if (slot < 0)
            printf("toolkit bench: DejaVuSans.ttf did not load; captions measure without a face\n");
    }
    // The face is set on the back buffer on every call, not only the first, so each page built
    // afterwards draws its captions with it, in a 16 by 16 character cell.
    if (slot >= 0)
    {
        back_buffer.font = (INT_U8)slot;
        back_buffer.char_width = 16;
        back_buffer.char_height = 16;
    }
}

// Filled in by build_installer_page so that bench_headless can check the grid's scroll bar and
// drive the bar; the objects themselves go into the page's area as children.
WM_GRID* page_grid = nullptr;
WM_PROGRESS_BAR* progress_bar = nullptr;

void build_installer_page(WM_PAGE_MANAGER* manager)
{
    // Static, so the addresses handed to the widgets below stay valid after this function returns.
    static WM_STYLE_SET title_style, cell_style;
    title_style.ssf = SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER | SSF_HFADING | SSF_LEFT_JUSTIFY_TEXT | SSF_SHADOW_TEXT;
    title_style.fg_colour = 0xFFFFFFFF;
    title_style.bg_colour = 0xFF4080C0;
    title_style.fading_colour = 0xFFC0C8D0;
    title_style.border_left_gap = 12;
    cell_style.ssf = SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER | SSF_LEFT_JUSTIFY_TEXT;
    cell_style.shading_type = 4;
    cell_style.shading_flags = 0x000F;
    cell_style.fg_colour = 0xFF000000;
    cell_style.bg_colour = 0xFFFFFFFF;
    cell_style.border_left_gap = 6;

    // The frame, title and buttons: a dialog at rest (no effects) with ten buttons.
    static const DIALOG_EFFECTS no_effects = {0, 300, 1000, 0xC0};
    static WM_STYLE_SET frame_style, button_style;
    frame_style.ssf = SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER | SSF_VFADING;
    frame_style.shading_type = 6;
    frame_style.shading_flags = 0x00FF;
    frame_style.bg_colour = 0xFFFFFFFF;
    frame_style.fading_colour = 0xFFD0C8C0;
    button_style.ssf = SSF_DRAW_BORDER | SSF_VFADING;
    button_style.shading_flags = 0x000F;
    button_style.bg_colour = 0xFFFFFFFF;
    button_style.fading_colour = 0xFFD0C8C0;
    button_style.fg_colour = 0xFF000000;

    // The dialog, the grid and the progress bar all go into this area as siblings.
    WM_SCREEN_OBJECT* area = manager->current_area;
    WM_DIALOG* dialog = new WM_DIALOG(20, 20, 760, 560, "Example Application 1.0 Setup", &frame_style,
                                      &title_style, nullptr, &no_effects);
    area->add_child(dialog, false);
    for (INT_S16 i = 0; i < 10; i++)
    {
        // Two rows of five buttons, 145 pixels apart across and 44 down: button 7 gets bx = 40 + 2
        // * 145 = 330 and by = 480 + 44 = 524, so its far corner is (459, 559).
        const INT_S16 bx = (INT_S16)(40 + (i % 5) * 145), by = (INT_S16)(480 + (i / 5) * 44);
        dialog->add_child(new WM_BUTTON((INT_U16)bx, (INT_U16)by, (INT_S16)(bx + 129), (INT_S16)(by + 35),
                                        &button_style, "Button", nullptr, nullptr, nullptr, 0, BUTTON_ON_RELEASE),
                          false);
    }
    // Twenty text cells in two columns of ten rows of 30 pixels; the view is a
    // little shorter than the content, so the grid shows its scroll bar.
    static WM_STYLE_SET grid_style, scroll_bar_style, progress_style;
    grid_style.ssf = SSF_DRAW_BORDER;
    grid_style.ssef = SSEF_GRID_TYPE_LINES | SSEF_GRID_TWO_TONE;
    grid_style.shading_type = 4;
    grid_style.shading_flags = 0x000F;
    grid_style.bg_colour = 0xFFF0F0F0;
    grid_style.highlight_colour = 0xFF80A0D0;
    grid_style.mouse_over_colour = 0xFFD0E0F0;
    grid_style.border_left_gap = grid_style.border_right_gap = 2;
    grid_style.border_top_gap = grid_style.border_bottom_gap = 2;
    grid_style.cell_left_gap = grid_style.cell_right_gap = grid_style.cell_top_gap = grid_style.cell_bottom_gap = 0;
    grid_style.x_spacing = 2;
    grid_style.y_spacing = 2;
    grid_style.grid_scrollbar_width = 18;
    scroll_bar_style.ssf = SSF_VFADING;
    scroll_bar_style.ssef = SSEF_SB_WITH_BUTTONS;
    scroll_bar_style.shading_type = 4;
    scroll_bar_style.shading_flags = 0x000F;
    scroll_bar_style.bg_colour = 0xFFD0C8C0;
    scroll_bar_style.active_colour = 0xFFA0A0A0;
    scroll_bar_style.fg_colour = 0xFF000000;
    scroll_bar_style.scrollbar_slider_width = 40;
    scroll_bar_style.scrollbar_button_width = 18;
    WM_GRID* grid = new WM_GRID();
    // From y 80 to 369 the grid is 290 pixels tall, while ten rows of 30 with 2 pixels between
    // them need 318, so the content overflows the view.
    grid->init(40, 80, 739, 369, 2, nullptr, &grid_style, &scroll_bar_style);
    grid->row_height = 30;
    for (INT_S16 i = 0; i < 20; i++)
    {
        const std::string label = "Component " + std::to_string(i + 1) + ": program files and shortcuts";
        // Cell i goes to column i % 2 and row i / 2, so cell 13 lands in column 1, row 6.
        grid->add_text_cell((INT_S16)(i % 2), i / 2, label.c_str(), &cell_style);
    }
    // One highlighted row puts the highlight colour into the painted cost.
    grid->rows[3]->highlighted = 1;
    area->add_child(grid, false);
    page_grid = grid;

    progress_style.ssf = SSF_DRAW_BORDER;
    progress_style.shading_type = 4;
    progress_style.bg_colour = 0xFFD0C8C0;
    progress_style.fg_colour = 0xFF000000;
    progress_style.highlight_colour = 0xFF4080C0;
    progress_style.highlight_text_colour = 0xFFFFFFFF;
    // The bar starts at 500, half of the 1000 it is given.
    progress_bar = new WM_PROGRESS_BAR(40, 400, 700, 30, "Installing", 1000, &progress_style);
    progress_bar->value = 500;
    area->add_child(progress_bar, false);
}

WM_PAGE_MANAGER* make_page()
{
    use_text_font();
    WM_PAGE_MANAGER* manager = new WM_PAGE_MANAGER(1, -1);
    // Screen image 0 is 800 by 600 and cleared to one dark colour before the page is requested.
    manager->screen_images[0].create(800, 600);
    ARGB_COLOUR background = 0xFF402010;
    manager->screen_images[0].clear(&background, 1);
    manager->request_page(0, build_installer_page, nullptr, nullptr, nullptr, 1, 0, nullptr);
    // Two frames run before the manager is handed back, so the page is built and painted before
    // any timing starts.
    manager->run_frame(0);
    manager->run_frame(0);
    return manager;
}

// All four dirty edges at -1 mean that no part of the back buffer is marked for presenting.
bool back_buffer_clean()
{
    return back_buffer.dirty_left == -1 && back_buffer.dirty_right == -1 && back_buffer.dirty_top == -1 &&
           back_buffer.dirty_bottom == -1;
}

void mark_back_buffer_clean()
{
    back_buffer.dirty_left = back_buffer.dirty_right = back_buffer.dirty_top = back_buffer.dirty_bottom = -1;
}

int key_down_calls = 0;
// Installed as marn_seams.held_keys, it counts each call and reports no key held.
bool counting_held_keys(INT_U32)
{
    key_down_calls++;
    return false;
}

void bench_headless()
{
    // The back buffer exists before make_page, because the page paints into it.
    back_buffer.create(800, 600);
    WM_PAGE_MANAGER* manager = make_page();

    // The copy spans stride times height pixels, so it moves as many bytes as the back buffer
    // holds, row padding included.
    std::vector<ARGB_COLOUR> copy((size_t)back_buffer.stride * back_buffer.height);
    const double memcpy_ms = best_ms(5, 50, [&] {
        memcpy(copy.data(), back_buffer.pixels, copy.size() * sizeof(ARGB_COLOUR));
        // The empty asm with a memory clobber makes the copy's result look used, so the compiler
        // cannot drop the memcpy.
        __asm__ __volatile__("" : : "r"(copy.data()) : "memory");
    });
    // Invalidating the whole screen first makes every run a full repaint rather than an idle
    // frame.
    const double repaint_ms = best_ms(5, 50, [&] {
        manager->areas[0].invalidate_screen();
        manager->redraw();
    });
    // Nothing changes between these frames; 2000 runs give the short idle frame enough samples.
    const double idle_ms = best_ms(5, 2000, [&] { manager->run_frame(0); });

    // The dirty edges are cleared, then one more idle frame runs: any dirty edge or dirty
    // rectangle left afterwards came from that idle frame.
    mark_back_buffer_clean();
    manager->run_frame(0);
    const bool no_dirty_rect = dirty_list.count == 0;
    const bool presents_nothing = back_buffer_clean();
    // For one frame the hook counts the key-state calls; it is set back to nullptr afterwards, so
    // later frames use the normal route.
    marn_seams.held_keys = counting_held_keys;
    key_down_calls = 0;
    manager->run_frame(0);
    marn_seams.held_keys = nullptr;

    // The installer's step per file: the value stored, the bar repainted into
    // the back buffer, the events pumped when the second moved on.
    INT_S32 files = 0;
    const double file_step_ms = best_ms(5, 2000, [&] {
        // The count runs 0, 1, … up to range and then wraps to 0, so each step stores a value that
        // differs from the one before.
        files = files == progress_bar->range ? 0 : files + 1;
        progress_bar->value = files;
        WM_SCREEN_OBJECT::redraw_now(progress_bar);
        progress_bar->step();
    });
    // Of that, the bar's own paint; the rest repaints what lies behind it.
    drawing_target = &back_buffer;
    back_buffer.set_clip(0, 0, (INT_S16)(back_buffer.width - 1), (INT_S16)(back_buffer.height - 1));
    const double bar_paint_ms = best_ms(5, 2000, [&] { progress_bar->paint(); });

    printf("toolkit 800x600 page (dialog with title and 10 buttons, grid of 20 text cells with its scroll bar, "
           "progress bar), headless\n");
    // Flags a layout in which the grid's content fit, because then the scroll bar's cost is
    // missing from the figures.
    if (page_grid->scroll_bar == nullptr)
        printf("  (the grid shows no scroll bar)\n");
    printf("  memcpy of the back buffer      %8.4f ms\n", memcpy_ms);
    // For example, a 1.0 ms repaint prints as 6.00% of the 16.67 ms budget.
    printf("  full repaint                   %8.4f ms = %5.2f%% of the 16.7 ms budget (target < 10%%), %.1fx memcpy\n",
           repaint_ms, repaint_ms * 100 / FRAME_BUDGET_MS, repaint_ms / memcpy_ms);
    printf("  idle run_frame                 %8.4f ms = %5.3f%% of a full repaint (target < 1%%)\n", idle_ms,
           idle_ms * 100 / repaint_ms);
    printf("  idle frame adds no dirty rectangle: %s; presents nothing: %s; is_key_down calls per frame: %d\n",
           no_dirty_rect ? "yes" : "NO", presents_nothing ? "yes" : "NO", key_down_calls);
    printf("  installer per-file step        %8.4f ms = %5.3fx memcpy of the back buffer (target < 1x)\n",
           file_step_ms, file_step_ms / memcpy_ms);
    printf("    of which the progress bar's own paint %8.4f ms (the rest repaints the dialog behind it)\n",
           bar_paint_ms);
    delete manager;
    // The back buffer is sized to nothing before the window bench opens its own window.
    back_buffer.create(0, 0);
}

void bench_window()
{
    // A result of 0 means no private server started; the bench then falls back to an existing
    // DISPLAY, and it stops only when neither is there.
    pid_t server = start_xvfb_display("1024x768x24");
    if (server == 0 && getenv("DISPLAY") == nullptr)
    {
        printf("toolkit window: no Xvfb and no DISPLAY\n");
        return;
    }
    WINDOW_REQUEST request = {"toolkit_bench", 800, 600, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0};
    if (open_window(&request, 0))
    {
        // Focus goes to the new window, and XSync waits until the server has handled that request
        // before any frames are timed.
        XSetInputFocus(x_display, x_window, RevertToParent, CurrentTime);
        XSync(x_display, False);
        set_idle_wait(0);
        pump_events();
        WM_PAGE_MANAGER* manager = make_page();
        swap_screens(-1);
        // The same idle frame as in the headless bench, but run_frame is passed 1 here (and 0
        // there).
        const double idle_ms = best_ms(5, 500, [&] { manager->run_frame(1); });
        const double key_ms = best_ms(5, 500, [] { is_key_down(65293); });
        marn_seams.held_keys = counting_held_keys;
        key_down_calls = 0;
        // The count from this one frame, multiplied by key_ms, gives the part of a frame spent on
        // focus round trips.
        manager->run_frame(1);
        const int calls_per_frame = key_down_calls;
        // The same frame with the hook answering key state without asking the server; its gap to
        // idle_ms is those round trips.
        const double stub_ms = best_ms(5, 500, [&] { manager->run_frame(1); });
        marn_seams.held_keys = nullptr;
        printf("toolkit 800x600 page in a window on Xvfb\n");
        printf("  idle run_frame (present 1)     %8.4f ms; with key state answered locally %8.4f ms\n", idle_ms,
               stub_ms);
        printf("  is_key_down                    %8.4f ms per call (XGetInputFocus round trip), %d calls per frame\n",
               key_ms, calls_per_frame);
        delete manager;
        close_window();
    }
    else
    {
        printf("toolkit window: the window did not open\n");
    }
    // The display connection is closed whether or not the window opened; a server this bench
    // started is then stopped and waited for, so no process is left behind.
    close_display_connection();
    if (server > 0)
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

}   // namespace

int main()
{
    bench_headless();
    bench_window();
    return 0;
}
