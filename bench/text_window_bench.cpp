// Text window: loading and laying out a 1 MiB file of words, then scrolling
// it line by line with a repaint per frame, against the 16.7 ms frame budget
// and against a plain read of the same file split into lines. Then one line
// of 1, 2 and 4 MiB added whole: each doubling should about double the time.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "core/folder.h"
#include "platform/linux/back_buffer.h"
#include "wm/redraw.h"
#include "wm/style_set.h"
#include "wm/text_window.h"

int main()
{
    // Line buffering prints each result line as soon as it is done, even when the output goes to a
    // pipe or file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // One 60 Hz frame: 1000 / 60 ≈ 16.67 ms.
    const double budget = 1000.0 / 60.0;
    char folder_template[] = "/tmp/text_window_bench_XXXXXX";
    if (mkdtemp(folder_template) == nullptr)
        return 1;
    const std::string folder_path = folder_template;
    const std::string file_path = folder_path + "/words.txt";
    {
        std::mt19937 random(11);
        const char* words[] = {"the", "installer", "copies", "files", "into", "a", "folder", "and", "writes",
                               "shortcuts", "licence", "agreement", "of", "version", "release", "notes"};
        std::string text;
        // Builds at least 1 MiB of newline-ended lines; the last line may carry the total past 1
        // MiB.
        while (text.size() < (1u << 20))
        {
            // Lengths run 0..200, so empty lines occur too.
            const size_t length = random() % 201;
            std::string line;
            while (line.size() < length)
                line += std::string(words[random() % 16]) + " ";
            // Cuts the last word short so the line is exactly length bytes.
            line.resize(length);
            text += line + "\n";
        }
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before it is loaded.
        std::ofstream(file_path, std::ios::binary) << text;
    }

    const INT_S16 slot = load_dejavu_face("DejaVuSans.ttf", "Sans");
    back_buffer.create(640, 480);
    drawing_target = &back_buffer;

    WM_STYLE_SET style, bar_style;
    style.ssf = SSF_DRAW_BORDER | SSF_INDENT_BORDER | SSF_LEFT_JUSTIFY_TEXT | SSF_TOP_ALIGN_TEXT;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    // Without the face the style keeps its defaults, reported below as one pixel per byte.
    if (slot >= 0)
    {
        style.font_id = (INT_U8)slot;
        style.font_x_sz = 8;
        style.font_y_sz = 14;
    }
    WM_TEXT_WIN* window = new WM_TEXT_WIN(0, 0, 639, 479, &style, &bar_style, 32000, 0, nullptr, nullptr, 0);
    window->keep_top = 1;
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", folder_path.c_str());
    const ARGB_COLOUR ink = 0xFF000000;

    // The load figure covers load_file, process and one paint: the whole first frame.
    auto start = clock_type::now();
    window->load_file(&folder, "words.txt", &ink);
    window->process();
    window->paint();
    const double load_ms = ms_since(start);

    // Comparison: the same file read and split into lines with getline and no layout.
    start = clock_type::now();
    size_t plain_lines = 0;
    {
        std::ifstream in(file_path, std::ios::binary);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line))
            lines.push_back(line);
        plain_lines = lines.size();
    }
    const double plain_ms = ms_since(start);

    std::vector<double> frames;
    // Scrolls from the maximum down to 0 one step at a time, timing the set, process and paint of
    // each frame.
    const INT_S32 top = window->scroll_position.get_maximum();
    for (INT_S32 v = top; v >= 0; v--)
    {
        start = clock_type::now();
        window->scroll_position.set_int(&window->scroll_position.value, v);
        window->process();
        window->paint();
        frames.push_back(ms_since(start));
    }
    std::sort(frames.begin(), frames.end());
    // Frames are sorted, so the median is the middle element; both figures fall back to 0 when no
    // frame was timed.
    const double median = frames.empty() ? 0 : frames[frames.size() / 2];
    const double worst = frames.empty() ? 0 : frames.back();

    printf("text window: %d lines held of %zu read, %d rows, font %s\n", window->data_count, plain_lines,
           window->screen_count, slot >= 0 ? "DejaVu Sans" : "none (one pixel per byte)");
    printf("load + layout frame: %.1f ms = %.2f x budget; %.1f x a plain read split into lines (%.1f ms)\n", load_ms,
           load_ms / budget, plain_ms > 0 ? load_ms / plain_ms : 0.0, plain_ms);
    printf("scrolling %zu frames: median %.3f ms = %.3f x budget, max %.3f ms = %.3f x budget\n", frames.size(),
           median, median / budget, worst, worst / budget);
    delete window;

    std::string long_line;
    {
        std::mt19937 random(12);
        const char* words[] = {"the", "installer", "copies", "files", "into", "a", "folder", "and"};
        // At least 4 MiB of words with no newline, so the whole text is one line.
        while (long_line.size() < (4u << 20))
            long_line += std::string(words[random() % 8]) + " ";
    }
    double previous = 0;
    for (size_t mib : {1, 2, 4})
    {
        // Each size is a prefix of the same line, 1, 2 and 4 MiB, so only the length differs
        // between runs.
        const std::string line = long_line.substr(0, mib << 20);
        // A new window for each size, so earlier text does not add to the timed work.
        WM_TEXT_WIN* one = new WM_TEXT_WIN(0, 0, 639, 479, &style, &bar_style, 32000, 0, nullptr, nullptr, 0);
        start = clock_type::now();
        one->add_text(line.c_str(), "", &ink, 0, 1);
        const double ms = ms_since(start);
        // The ratio to the previous size is near 2 when adding a line takes time in proportion to
        // its length.
        if (previous > 0)
            printf("one line of %zu MiB added: %.1f ms (%d rows), %.2f x the half\n", mib, ms, one->screen_count,
                   ms / previous);
        else
            printf("one line of %zu MiB added: %.1f ms (%d rows)\n", mib, ms, one->screen_count);
        previous = ms;
        delete one;
    }
    font_system_shutdown();
    // The file goes first, since rmdir only removes an empty folder.
    unlink(file_path.c_str());
    rmdir(folder_path.c_str());
    return 0;
}
