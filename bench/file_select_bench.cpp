// The file selector over a folder of 10,000 files with varied names, headless
// on an 800x600 back buffer: the frame that rebuilds the list (process and
// repaint), idle frames, and frames scrolling the list by a line and by a
// page, each as median and maximum against the 16.7 ms frame budget; in the
// same run a plain scandir and stat of the folder (the listing floor) and the
// rebuild against it; and the process's peak memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/folder.h"
#include "core/seams.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "wm/file_select.h"
#include "wm/frame_dispatch.h"
#include "wm/grid.h"
#include "wm/page_manager.h"
#include "wm/redraw.h"

namespace
{

constexpr double FRAME_BUDGET_MS = 1000.0 / 60.0;
// Number of files written into the folder and printed in the header line; each index 0 to 9999
// also chooses a name and, for every tenth file, a size.
constexpr int FILES = 10000;

// Median and maximum of one series of frame times, both in milliseconds.
struct STATS
{
    double median;
    double maximum;
};

// The vector is taken by value, so sorting leaves the caller's series as it was. The median is
// element size/2 after sorting, the upper middle one for even counts: of 60 idle frames it is
// index 30, and of 5 rebuilds index 2. Every series passed here holds 5 or 60 times.
STATS stats_of(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return STATS{times[times.size() / 2], times.back()};
}

void report(const char* what, const STATS& s)
{
    // Each figure is printed in milliseconds and as a share of the budget; for example, a 25 ms
    // maximum prints 1.50, one and a half frames.
    printf("%-34s median %8.3f ms (%5.2f of budget)   max %8.3f ms (%5.2f of budget)\n", what, s.median,
           s.median / FRAME_BUDGET_MS, s.maximum, s.maximum / FRAME_BUDGET_MS);
}

// Names of varied length and alphabet: digits, upper and lower case, spaces,
// UTF-8 and a few extensions.
std::string varied_name(int i)
{
    // i % 6 picks the stem and (i / 6) % 6 the tail, so every 36 consecutive indices use each stem
    // with each tail once.
    static const char* const stems[] = {"report", "Photo ", "\xC3\xA9t\xC3\xA9", "data_", "Z", "notes and more "};
    static const char* const tails[] = {".txt", ".xml", ".png", "", ".tar.gz", ".c"};
    std::string name = stems[i % 6];
    // The number in the middle spreads neighbouring indices far apart. For example, i = 2 gives
    // 15838 and i = 13 gives 102947 % 100003 = 2944, so listing order differs from creation order.
    name += std::to_string(i * 7919 % 100003);
    name += tails[(i / 6) % 6];
    return name;
}

// Floor cost of listing the folder: scandir with alphasort, then one stat per entry. Nothing is
// drawn, so the rebuild frame is compared against this pure file-system work.
double listing_floor_ms(const std::string& folder)
{
    const auto start = clock_type::now();
    struct dirent** names = nullptr;
    // scandir allocates the array and each entry. It returns -1 on failure; the loop then does not
    // run and names stays null.
    const int n = scandir(folder.c_str(), &names, nullptr, alphasort);
    struct stat status;
    for (int i = 0; i < n; i++)
    {
        std::string path = folder + "/" + names[i]->d_name;
        // The stat result is not used; the call is there for its cost.
        stat(path.c_str(), &status);
        // Each entry is freed as soon as its path is built, and the array is freed after the loop.
        free(names[i]);
    }
    free(names);
    return ms_since(start);
}

// Peak resident memory in KiB, taken from the VmHWM line of /proc/self/status. Returns -1 when the
// file cannot be opened or has no such line. atoll skips the spaces after the colon and stops at "
// kB".
long long peak_kib()
{
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long long value = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0)
            value = atoll(line + 6);
    fclose(f);
    return value;
}

}   // namespace

int main()
{
    // mkdtemp rewrites the XXXXXX in place, so base then holds the real folder. That path is used
    // as the home folder and for the removal at the end.
    char base[] = "/tmp/file-select-bench-XXXXXX";
    if (mkdtemp(base) == nullptr)
        return 1;
    const std::string folder_path = std::string(base) + "/many";
    // The files go into their own subfolder, so the folder the selector opens holds exactly FILES
    // entries.
    mkdir(folder_path.c_str(), 0755);
    for (int i = 0; i < FILES; i++)
    {
        const std::string path = folder_path + "/" + varied_name(i);
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
        {
            // Every tenth file gets a non-empty size of i * 37 bytes, so the sizes differ: file 10
            // gets 370 bytes and file 9990 gets 369,630. File 0 stays empty. A failed ftruncate
            // only prints a message.
            if (i % 10 == 0 && ftruncate(fd, (off_t)i * 37) != 0)
                perror("ftruncate");
            close(fd);
        }
    }
    // Points the home folder at the temporary folder, so whatever the selector derives from the
    // home folder stays inside the bench tree.
    marn_seams.home_folder = base;

    // Headless set-up: the back buffer and the manager's first screen image are both 800x600, and
    // no display is opened.
    back_buffer.create(800, 600);
    WM_PAGE_MANAGER* manager = new WM_PAGE_MANAGER(1, -1);
    manager->screen_images[0].create(800, 600);
    WM_FILE_SELECT* selector = WM_FILE_SELECT::construct_default_texts(-1, -1, 1, nullptr, nullptr, nullptr, nullptr,
                                                                       nullptr);
    // The selector is added to the manager's current area, so each run_frame processes and paints
    // it.
    add_popup(manager->current_area, selector, false);
    FOLDER start;
    folder_set_if_directory(&start, folder_path.c_str());
    selector->open(1, &start, nullptr, nullptr);
    // Puts the pointer at -1,-1, outside the 800x600 screen.
    mouse_x = mouse_y = -1;
    // Settle the opening effect.
    for (int i = 0; i < 40; i++)
        manager->run_frame(0);

    std::vector<double> rebuilds, idles, lines, pages;
    for (int round = 0; round < 5; round++)
    {
        // Setting rebuild before each timed frame makes that frame rebuild the list. Five such
        // frames are sampled.
        selector->rebuild = 1;
        auto start_time = clock_type::now();
        manager->run_frame(0);
        rebuilds.push_back(ms_since(start_time));
    }
    // The row count is read after the rebuilds and is used only in the printed header.
    const int rows = selector->file_grid->row_count;
    for (int i = 0; i < 60; i++)
    {
        auto start_time = clock_type::now();
        manager->run_frame(0);
        idles.push_back(ms_since(start_time));
    }
    WM_GRID* grid = selector->file_grid;
    // One line is the row height and one page is the grid's inner height. The scroll loops move
    // the position back by these amounts 60 times each.
    const INT_S32 line = grid->row_height;
    const INT_S32 page = grid->inner_height();
    for (int i = 0; i < 60; i++)
    {
        PARAMETER& p = grid->scroll_position;
        // Reads the scroll position through the parameter's accessors and writes it back one row
        // lower. Only the frame after the change is timed, not the change itself.
        p.set_int(&p.value, p.get_int(&p.value) - line);
        auto start_time = clock_type::now();
        manager->run_frame(0);
        lines.push_back(ms_since(start_time));
    }
    for (int i = 0; i < 60; i++)
    {
        PARAMETER& p = grid->scroll_position;
        // The same with a page step. Whether the position stops at a limit is up to the grid's
        // parameter.
        p.set_int(&p.value, p.get_int(&p.value) - page);
        auto start_time = clock_type::now();
        manager->run_frame(0);
        pages.push_back(ms_since(start_time));
    }
    std::vector<double> floors;
    // Five listing runs, taken after the frames; their median is the floor.
    for (int i = 0; i < 5; i++)
        floors.push_back(listing_floor_ms(folder_path));

    printf("file selector over %d files (%d rows)\n", FILES, rows);
    const STATS rebuild = stats_of(rebuilds);
    report("rebuild frame (process + repaint)", rebuild);
    report("idle frame", stats_of(idles));
    report("scroll by a line", stats_of(lines));
    report("scroll by a page", stats_of(pages));
    const STATS floor = stats_of(floors);
    // Prints rebuild median / floor median; for example, a 12 ms rebuild over a 3 ms floor prints
    // 4.0.
    printf("%-34s median %8.3f ms   rebuild / floor %6.1f\n", "scandir + stat of the folder", floor.median,
           rebuild.median / floor.median);
    printf("%-34s %lld KiB\n", "peak memory (VmHWM)", peak_kib());

    // Teardown order: the popup is removed from the area before the manager that owns the area is
    // deleted. Then the back buffer is released and the whole temporary tree is removed with rm
    // -rf.
    remove_popup(manager->current_area, selector, true, false);
    delete manager;
    back_buffer.create(0, 0);
    std::string command = std::string("rm -rf '") + base + "'";
    if (system(command.c_str()) != 0)
        perror("rm");
    return 0;
}
