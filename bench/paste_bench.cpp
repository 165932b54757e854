// Pasting a large answer: xclip offers 4 MiB of UTF-8, which it sends in
// pieces (INCR), and Ctrl+V pastes it into a text entry field of room 20 in a
// window on a private Xvfb; the string class's paste of the whole answer
// beside it. Prints the time of one paste, the best of a few.
#include <X11/Xlib.h>
#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bench_support.h"
#include "core/marn_string.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"
#include "wm/text_edit.h"

namespace
{

// xclip holding the text until it is killed; 0 when it did not start.
pid_t offer_with_xclip(const std::string& text)
{
    int input[2];
    // The pipe feeds xclip's standard input, so the text reaches it without a file.
    if (pipe(input) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(input[0], STDIN_FILENO);
        // It tells of every request it waits for.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0)
            dup2(null_fd, STDERR_FILENO);
        // The child closes both original pipe ends after dup2, so xclip sees end of input once the
        // parent closes the write end.
        close(input[0]);
        close(input[1]);
        execl("/usr/bin/xclip", "xclip", "-selection", "clipboard", "-i", "-quiet", "-t", "UTF8_STRING",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(input[0]);
    size_t written = 0;
    // If fork failed (child -1), nothing is written and 0 is returned. The loop continues after
    // partial writes.
    while (child > 0 && written < text.size())
    {
        const ssize_t n = write(input[1], text.data() + written, text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(input[1]);
    return child > 0 ? child : 0;
}

bool other_program_owns_clipboard()
{
    // Polls for up to about 5 seconds (500 tries of 10 ms) until the selection belongs to a window
    // other than ours.
    for (int tries = 0; tries < 500; ++tries)
    {
        const Window owner = XGetSelectionOwner(x_display, clipboard_atom);
        if (owner != None && owner != x_window)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void bench_paste()
{
    const std::string words = "d\xC3\xA9j\xC3\xA0 vu ";
    std::string offered;
    // Repeats the words only while the result stays within CLIPBOARD_ANSWER_LIMIT, so the offer
    // never exceeds it.
    while (offered.size() + words.size() <= CLIPBOARD_ANSWER_LIMIT)
        offered += words;

    const pid_t owner = offer_with_xclip(offered);
    if (owner == 0 || !other_program_owns_clipboard())
    {
        printf("paste: xclip did not take the selection\n");
        return;
    }
    WM_STYLE_SET style;
    style.fg_colour = 0xFF000000;
    style.bg_colour = 0xFFFFFFFF;
    WM_TEXT_EDIT* field = new WM_TEXT_EDIT(10, 10, 200, 20, "", &style, nullptr, nullptr, 0);
    field->set_focus();
    // The typed-character queue lives while it has a user.
    KEYBOARD_INFO queue_user;
    double field_ms = 1e30;
    std::string pasted;
    for (int round = 0; round < 3; ++round)
    {
        // The field is emptied each round so that every paste starts from the same state.
        field->set_text("");
        KEYBOARD_INFO::key_queue_push_with_modifiers('v', KEY_MODIFIER_CONTROL | KEY_MODIFIERS_KNOWN);
        // Only process() is timed; it handles the Ctrl+V queued just before.
        const double ms = milliseconds([&] { (void)field->process(); });
        field_ms = ms < field_ms ? ms : field_ms;
        pasted = field->text.text != nullptr ? field->text.text : "";
    }
    delete field;

    double string_ms = 1e30;
    size_t string_length = 0;
    for (int round = 0; round < 3; ++round)
    {
        MARN_STRING text;
        // A fresh string each round takes the whole offered text, with no room limit.
        const double ms = milliseconds([&] { (void)text.paste_from_clipboard(); });
        string_ms = ms < string_ms ? ms : string_ms;
        string_length = text.text != nullptr ? strlen(text.text) : 0;
    }

    printf("paste of %zu bytes of UTF-8 offered by xclip in pieces (INCR), best of 3\n", offered.size());
    // Compares the field with the first 20 characters of the offered text.
    const bool first_20 = pasted == "d\xE9j\xE0 vu d\xE9j\xE0 vu d\xE9j\xE0";
    printf("  into a text field of room 20   %9.1f ms (%s)\n", field_ms,
           first_20 ? "the first 20 characters" : "NOT the first 20 characters");
    printf("  into a string, whole           %9.1f ms (%zu bytes of text)\n", string_ms, string_length);
    // Stops xclip and reaps it, so no child is left behind.
    kill(owner, SIGTERM);
    waitpid(owner, nullptr, 0);
}

}   // namespace

int main()
{
    // A missing xclip skips the benchmark with status 0.
    if (access("/usr/bin/xclip", X_OK) != 0)
    {
        printf("paste: xclip is not installed\n");
        return 0;
    }
    // If no private Xvfb starts, the run falls back to an existing DISPLAY.
    const pid_t server = start_xvfb_display("320x240x24");
    if (server == 0 && getenv("DISPLAY") == nullptr)
    {
        printf("paste: no Xvfb and no DISPLAY\n");
        return 0;
    }
    WINDOW_REQUEST request = {"paste_bench", 300, 200, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0, 0};
    if (open_window(&request, 0))
    {
        bench_paste();
        clipboard_free_text();
        close_window();
    }
    else
        printf("paste: the window did not open\n");
    close_display_connection();
    // Only a server this program started is stopped.
    if (server > 0)
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return 0;
}
