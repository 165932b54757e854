// The X CLIPBOARD selection. The held text is what this program offers; the
// event pump serves it and drops it when another program takes the
// selection. Pasting without held text asks the owner, target by target, into
// the window's UTF8_STRING property.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/linux/clipboard.h"

#include <cstring>
#include <string>

#include "platform/linux/desktop.h"
#include "platform/linux/window.h"

namespace {

char* held_text = nullptr;   // owned (new[])

// Polls for the answer to one target this many times, 10 ms apart.
const int answer_polls = 15;
// Longest answer read: 16383 32-bit units.
const long answer_units = 16383;

enum ANSWER { ANSWER_PENDING, ANSWER_FAILED, ANSWER_TEXT };

// Takes the pending selection-notify events of the window; the one for the
// transfer property and the requested target decides.
ANSWER take_notifications(Atom target, std::string* text)
{
    XEvent event;
    while (XCheckTypedWindowEvent(x_display, x_window, SelectionNotify, &event)) {
        const XSelectionEvent& notify = event.xselection;
        // An answer to an earlier, abandoned target is not this one's.
        if (notify.target != target)
            continue;
        if (notify.property == None)
            return ANSWER_FAILED;
        if (notify.property != utf8_string_atom)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, bytes_after = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(x_display, x_window, utf8_string_atom, 0, answer_units, True, target, &type,
                                        &format, &items, &bytes_after, &data);
        bool answered = status == Success && data != nullptr && items > 0 && format == 8;
        if (answered) {
            // A terminating zero sent with the text is not part of it.
            const char* bytes = reinterpret_cast<const char*>(data);
            text->assign(bytes, strnlen(bytes, items));
        }
        if (data != nullptr)
            XFree(data);
        return answered ? ANSWER_TEXT : ANSWER_FAILED;
    }
    return ANSWER_PENDING;
}

// The owner's text; false when there is none. Blocks for up to 600 ms when
// nobody answers.
bool ask_owner(std::string* text)
{
    if (x_display == nullptr || x_window == 0 || clipboard_atom == 0 || utf8_string_atom == 0)
        return false;
    // This window owns the selection but holds nothing: no one else to ask.
    if (XGetSelectionOwner(x_display, clipboard_atom) == x_window)
        return false;
    XDeleteProperty(x_display, x_window, utf8_string_atom);
    XSync(x_display, False);
    const Atom targets[] = {text_atom, compound_text_atom, utf8_string_atom, XA_STRING};
    for (Atom target : targets) {
        if (target == 0)
            continue;
        XConvertSelection(x_display, clipboard_atom, target, utf8_string_atom, x_window, CurrentTime);
        XFlush(x_display);
        for (int poll = 0; poll < answer_polls; ++poll) {
            XSync(x_display, False);
            ANSWER answer = take_notifications(target, text);
            if (answer == ANSWER_TEXT)
                return true;
            if (answer == ANSWER_FAILED)
                break;
            sleep_ms(10);
        }
    }
    return false;
}

} // namespace

void clipboard_free_text()
{
    delete[] held_text;
    held_text = nullptr;
}

const char* clipboard_held_text() { return held_text; }

void clipboard_set_text(const char* text)
{
    clipboard_free_text();
    if (text == nullptr)
        return;
    size_t length = strlen(text);
    held_text = new char[length + 1];
    memcpy(held_text, text, length + 1);
    if (x_display != nullptr && x_window != 0 && clipboard_atom != 0) {
        XSetSelectionOwner(x_display, clipboard_atom, x_window, CurrentTime);
        XFlush(x_display);
    }
}

INT_S32 clipboard_text_length()
{
    if (held_text != nullptr)
        return static_cast<INT_S32>(strlen(held_text));
    std::string text;
    return ask_owner(&text) ? static_cast<INT_S32>(text.size()) : 0;
}

bool clipboard_has_text() { return clipboard_text_length() > 0; }

bool clipboard_get_text(char* buffer, INT_U32 size)
{
    if (buffer == nullptr || size == 0)
        return false;
    if (held_text != nullptr) {
        size_t count = strlen(held_text) + 1;
        memcpy(buffer, held_text, count < size ? count : size);
        buffer[size - 1] = '\0';
        return true;
    }
    std::string text;
    if (!ask_owner(&text))
        return false;
    size_t count = text.size() < size ? text.size() : size;
    memcpy(buffer, text.data(), count);
    buffer[text.size() <= size - 1 ? text.size() : size - 1] = '\0';
    return true;
}
