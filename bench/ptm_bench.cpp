// Figures for the page tool manager file: saving and loading a large user
// interface (many areas, pages and nested object records), and name lookups
// in the sorted resource arrays.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/folder.h"
#include "platform/linux/file_system.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_area_info.h"
#include "ptm/ptm_object_info.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_resources.h"
#include "ptm/ptm_stream.h"

namespace
{
// Runs the work once and returns its wall time in milliseconds on the steady clock, so a figure
// includes any first-time costs of that single run.
template <class WORK>
double milliseconds(WORK work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Volatile, so the store of the look-up count cannot be dropped and the look-up loop stays in the
// measured work.
volatile INT_S64 sink;
} // namespace

int main()
{
    ptm_load_files = 0;
    // mkdtemp replaces the six X's in place with a unique name and creates the folder; if that
    // fails the program ends with 1 before writing anything.
    char scratch[] = "/tmp/ptm_bench_XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return 1;
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", scratch);

    // 10 areas × 50 pages × 20 objects gives 10,000 objects, each with 4 children, so 50,000
    // object records in all, as counted below.
    const int areas = 10, pages = 50, objects = 20, children = 4, colours = 5000;
    WM_PTM_APP_INFO* app = new WM_PTM_APP_INFO();
    for (int a = 0; a < areas; a++) {
        if (!app->add_area())
            return 1;
        for (int p = 0; p < pages; p++) {
            WM_PTM_AREA_INFO& area = app->areas[a];
            if (!area.add_page())
                return 1;
            // The page just added is the last one, at page_count - 1.
            WM_PTM_PAGE_INFO& page = area.pages[area.page_count - 1];
            for (int o = 0; o < objects; o++) {
                if (!page.add_object(2, 0))
                    return 1;
                page.objects[o].set_text("A label of some length");
                for (int c = 0; c < children; c++)
                    if (!page.objects[o].add_child(0x10, 0))
                        return 1;
            }
        }
    }
    for (int i = 0; i < colours; i++)
        if (!app->add_colour())
            return 1;

    bool saved = false, loaded = false;
    // Only the save is timed here; the app is then deleted and a fresh one loads the file, so the
    // load starts from an empty app.
    const double save_ms = milliseconds([&] { saved = app->save(folder, "big.ptm", 0); });
    delete app;
    app = new WM_PTM_APP_INFO();
    const double load_ms = milliseconds([&] { loaded = app->load(folder, "big.ptm"); });
    // info starts zeroed, so if the query fails the size printed is 0.
    FILE_INFO info{};
    (void)file_info(&folder, "big.ptm", &info);

    INT_S64 found = 0;
    const double find_ms = milliseconds([&] {
        char name[32];
        // found counts hits for the names "Colour 1" to "Colour 5000", so a total below 5000 shows
        // how many of those names the loaded app does not hold.
        for (int i = 1; i <= colours; i++) {
            snprintf(name, sizeof name, "Colour %d", i);
            found += app->find_colour(name) != nullptr;
        }
    });
    sink = found;

    // 10 × 50 × 20 × (1 + 4) = 50,000; the cast makes the product a long.
    const long records = (long)areas * pages * objects * (1 + children);
    printf("ptm file: %ld object records, %llu bytes\n", records, (unsigned long long)info.size);
    printf("  save %s: %.1f ms\n", saved ? "ok" : "FAILED", save_ms);
    printf("  load %s: %.1f ms (%.0f object records per ms)\n", loaded ? "ok" : "FAILED", load_ms,
           records / (load_ms > 0 ? load_ms : 1));
    printf("  %d colour look-ups by name: %.2f ms (%lld found)\n", colours, find_ms, (long long)found);

    delete app;
    (void)delete_file(&folder, "big.ptm");
    rmdir(scratch);
    // Exit status is 0 only when both save and load reported success; look-up misses do not change
    // it.
    return saved && loaded ? 0 : 1;
}
