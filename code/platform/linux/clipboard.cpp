// The X CLIPBOARD selection. The held text is what this program offers; the
// event pump serves it and drops it when another program takes the
// selection. Pasting without held text asks the owner, target by target, into
// the window's UTF8_STRING property. Text crosses to and from other programs
// in the form the answer's type names: UTF8_STRING through the one conversion
// of system texts, STRING as ISO 8859-1, COMPOUND_TEXT through Xlib. An answer
// is kept as UTF-8 and becomes library text character by character, as far as
// the paste reads it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/clipboard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/system_text.h"
#include "core/text_file.h"
#include "graphics/text.h"
#include "platform/linux/desktop.h"
#include "platform/linux/window.h"

namespace {

char* held_text = nullptr;   // owned (new[])

// Polls for the answer to one target this many times, 10 ms apart.
const int answer_polls = 15;
// An answer in pieces goes on while they keep coming: each within a target's
// polls, the whole within this time (a slow owner on a loaded machine still
// sends a megabyte well within it).
const INT_U32 pieces_ms = 5000;
// The first read of an answer, in 32-bit units: most answers whole.
const long first_read_units = 16383;

// Control characters that never cross as text: the C0 codes but tab, line
// feed and carriage return. 0x01-0x03 are the library's run and colour
// codes, NUL would end the text, and the rest are no letters.
bool is_dropped_control(INT_U32 c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// The characters of a library text as the renderer reads them, its colour
// codes and dropped controls left out, as a library text again.
std::string letters_of_text(const char* text)
{
    std::string letters;
    bool in_run = false;
    TEXT_CURSOR cursor(text, 0);
    INT_U32 code = 0;
    while (cursor.next(&code))
        if (!is_dropped_control(code))
            append_library_character(letters, &in_run, code);
    if (in_run)
        letters += WIDE_CHAR_RUN;
    return letters;
}

// ISO 8859-1 bytes as UTF-8.
std::string utf8_from_latin1(const char* bytes, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

// UTF-8 as COMPOUND_TEXT; false when Xlib cannot convert it.
bool compound_text_from_utf8(const std::string& utf8, std::string* bytes)
{
    char* list[1] = {const_cast<char*>(utf8.c_str())};
    XTextProperty property;
    if (Xutf8TextListToTextProperty(x_display, list, 1, XCompoundTextStyle, &property) < Success)
        return false;
    bytes->assign(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return true;
}

// COMPOUND_TEXT as UTF-8 (its segments joined); false when Xlib cannot read it.
bool utf8_from_compound_text(const unsigned char* data, unsigned long count, std::string* utf8)
{
    XTextProperty property;
    property.value = const_cast<unsigned char*>(data);
    property.encoding = compound_text_atom;
    property.format = 8;
    property.nitems = count;
    char** list = nullptr;
    int segments = 0;
    if (Xutf8TextPropertyToTextList(x_display, &property, &list, &segments) < Success)
        return false;
    utf8->clear();
    for (int i = 0; i < segments; ++i)
        utf8->append(list[i]);
    if (list != nullptr)
        XFreeStringList(list);
    return true;
}

// The held text in the form the target asks for, and the type that names
// the form; false for a target that is not offered. TEXT is answered as
// STRING when ISO 8859-1 holds the text, else as COMPOUND_TEXT.
bool offered_form(Atom target, std::string* bytes, Atom* type)
{
    bool latin1 = false;
    if (target == XA_STRING || target == text_atom) {
        *bytes = latin1_from_text(held_text, &latin1);
        *type = XA_STRING;
        if (target == XA_STRING || latin1)
            return true;
    }
    if (target == compound_text_atom || target == text_atom) {
        *type = compound_text_atom;
        if (compound_text_from_utf8(system_text_from_text(held_text), bytes))
            return true;
        if (target == compound_text_atom)
            return false;
    }
    if (target == utf8_string_atom || target == text_atom) {
        *bytes = system_text_from_text(held_text);
        *type = utf8_string_atom;
        return true;
    }
    return false;
}

// Whether a ChangeProperty of this many 8-bit items fits one request of the
// connection (the request header, with the big-requests length word, plus
// the padded data).
bool fits_one_request(size_t bytes)
{
    unsigned long units = XExtendedMaxRequestSize(x_display);
    if (units == 0)
        units = XMaxRequestSize(x_display);
    size_t limit = static_cast<size_t>(units) * 4;
    return bytes <= static_cast<size_t>(INT32_MAX) && limit > 28 && (bytes + 3) / 4 * 4 <= limit - 28;
}

// The owner's answer of the given type as UTF-8, its dropped controls left
// out (a terminating zero sent with the text among them); false for a type
// that holds no text this side reads, or bytes Xlib cannot read.
bool utf8_from_answer(Atom type, std::string bytes, std::string* utf8)
{
    if (type == utf8_string_atom)
        *utf8 = std::move(bytes);
    else if (type == XA_STRING)
        *utf8 = utf8_from_latin1(bytes.data(), bytes.size());
    else if (type != compound_text_atom ||
             !utf8_from_compound_text(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), utf8))
        return false;
    // Bytes below 0x80 are characters of their own in UTF-8.
    utf8->erase(std::remove_if(utf8->begin(), utf8->end(),
                               [](char c) { return is_dropped_control(static_cast<unsigned char>(c)); }),
                utf8->end());
    return true;
}

// The transfer property of the window, as far as it was read.
struct TRANSFER
{
    Atom type = None;          // None: there is no such property
    int format = 0;
    std::string bytes;         // format 8: the items
    unsigned long first = 0;   // format 32: the first item
};

enum READ { READ_WHOLE, READ_FAILED, READ_TOO_LARGE };

// Reads the whole transfer property, of at most room bytes, without deleting
// it. Always from offset 0: a later offset past a property another client
// shrank meanwhile would be an X error, which ends the program. A first read
// takes most answers whole; a larger one is read once more at its full size
// and fails when it grew meanwhile.
READ read_transfer(size_t room, TRANSFER* transfer)
{
    long units = first_read_units;
    for (int pass = 0; pass < 2; ++pass) {
        unsigned long items = 0, bytes_after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_display, x_window, utf8_string_atom, 0, units, False, AnyPropertyType,
                               &transfer->type, &transfer->format, &items, &bytes_after, &data) != Success)
            return READ_FAILED;
        const bool text = transfer->format == 8;
        const bool whole = bytes_after == 0;
        const bool too_large = text && items + bytes_after > room;
        if (whole && text && !too_large)
            transfer->bytes.assign(reinterpret_cast<const char*>(data), items);
        else if (whole && transfer->format == 32 && items > 0)
            transfer->first = static_cast<unsigned long>(reinterpret_cast<const long*>(data)[0]);
        if (data != nullptr)
            XFree(data);
        if (too_large)
            return READ_TOO_LARGE;
        if (whole)
            return READ_WHOLE;
        if (!text)
            return READ_FAILED;
        units = static_cast<long>((items + bytes_after + 3) / 4);
    }
    return READ_FAILED;
}

enum ANSWER {
    ANSWER_PENDING,
    ANSWER_FAILED,     // this target failed: ask for the next
    ANSWER_ABANDONED,  // too large, or its pieces did not all come: ask no more
    ANSWER_TEXT
};

// Reads an answer sent in pieces (INCR): deleting the marker, and then each
// piece, makes the owner send the next; an empty piece ends the text. Each
// piece is polled for, 10 ms apart, as long as a target's answer; the whole
// text must come within pieces_ms. An owner that announces a text too large
// is never started: the marker stays.
ANSWER read_pieces(const TRANSFER& marker, std::string* utf8)
{
    const INT_U32 started = get_ms_time();
    if (marker.format != 32 || marker.first > CLIPBOARD_ANSWER_LIMIT)
        return ANSWER_ABANDONED;
    XDeleteProperty(x_display, x_window, utf8_string_atom);
    std::string bytes;
    Atom type = None;
    for (int waits = 0; waits < answer_polls && get_ms_time() - started < pieces_ms;) {
        XSync(x_display, False);
        TRANSFER piece;
        const READ read = read_transfer(CLIPBOARD_ANSWER_LIMIT - bytes.size(), &piece);
        if (read == READ_WHOLE && piece.type == None) {
            sleep_ms(10);
            ++waits;
            continue;
        }
        if (read != READ_WHOLE || piece.format != 8 || (type != None && piece.type != type))
            return ANSWER_ABANDONED;
        XDeleteProperty(x_display, x_window, utf8_string_atom);
        if (piece.bytes.empty())
            return !bytes.empty() && utf8_from_answer(type, std::move(bytes), utf8) ? ANSWER_TEXT
                                                                                      : ANSWER_ABANDONED;
        type = piece.type;
        bytes += piece.bytes;
        waits = 0;
    }
    return ANSWER_ABANDONED;
}

// Takes the pending selection-notify events of the window; the one for the
// transfer property and the requested target decides.
ANSWER take_notifications(Atom target, std::string* utf8)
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
        // The type names the form: a TEXT request is answered in one of the
        // others.
        TRANSFER answer;
        const READ read = read_transfer(CLIPBOARD_ANSWER_LIMIT, &answer);
        if (read == READ_WHOLE && answer.type == incr_atom && incr_atom != 0)
            return read_pieces(answer, utf8);
        XDeleteProperty(x_display, x_window, utf8_string_atom);
        if (read == READ_TOO_LARGE)
            return ANSWER_ABANDONED;
        const bool answered = read == READ_WHOLE && answer.format == 8 && !answer.bytes.empty() &&
                              utf8_from_answer(answer.type, std::move(answer.bytes), utf8);
        return answered ? ANSWER_TEXT : ANSWER_FAILED;
    }
    return ANSWER_PENDING;
}

// The owner's text, as UTF-8 without the dropped controls; false when there
// is none. Blocks for up to 600 ms when nobody answers.
bool ask_owner(std::string* utf8)
{
    if (x_display == nullptr || x_window == 0 || clipboard_atom == 0 || utf8_string_atom == 0)
        return false;
    // This window owns the selection but holds nothing: no one else to ask.
    if (XGetSelectionOwner(x_display, clipboard_atom) == x_window)
        return false;
    XDeleteProperty(x_display, x_window, utf8_string_atom);
    XSync(x_display, False);
    // UTF-8 first: every character travels in it; the others are for owners
    // that refuse it.
    const Atom targets[] = {utf8_string_atom, text_atom, compound_text_atom, XA_STRING};
    for (Atom target : targets) {
        if (target == 0)
            continue;
        XConvertSelection(x_display, clipboard_atom, target, utf8_string_atom, x_window, CurrentTime);
        XFlush(x_display);
        for (int poll = 0; poll < answer_polls; ++poll) {
            XSync(x_display, False);
            ANSWER answer = take_notifications(target, utf8);
            if (answer == ANSWER_TEXT)
                return true;
            if (answer == ANSWER_ABANDONED)
                return false;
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
    // Stripped once here rather than in each served form: this program's own
    // paste of the held text gets no codes either.
    const std::string letters = letters_of_text(text);
    held_text = new char[letters.size() + 1];
    memcpy(held_text, letters.c_str(), letters.size() + 1);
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
    const INT_S32 length = clipboard_fetch_text(&text);
    return length > 0 ? length : 0;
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
    if (clipboard_fetch_text(&text) < 0)
        return false;
    size_t count = text.size() < size ? text.size() : size;
    memcpy(buffer, text.data(), count);
    buffer[text.size() <= size - 1 ? text.size() : size - 1] = '\0';
    return true;
}

INT_S32 clipboard_fetch_text(std::string* text)
{
    text->clear();
    if (held_text != nullptr) {
        *text = held_text;
        return static_cast<INT_S32>(text->size());
    }
    CLIPBOARD_TEXT pasted;
    if (!pasted.fetch())
        return -1;
    bool in_run = false;
    for (INT_U32 code; pasted.next(&code);)
        append_library_character(*text, &in_run, code);
    if (in_run)
        *text += WIDE_CHAR_RUN;
    // An answer within the limit comes to a few times its size at most.
    return static_cast<INT_S32>(text->size());
}

bool CLIPBOARD_TEXT::fetch()
{
    bytes.clear();
    at = 0;
    in_run = false;
    answer = held_text == nullptr;
    if (!answer) {
        bytes = held_text;
        return true;
    }
    return ask_owner(&bytes);
}

bool CLIPBOARD_TEXT::next(INT_U32* code)
{
    if (at >= bytes.size())
        return false;
    const char* start = bytes.c_str() + at;
    INT_U32 c = 0;
    const char* after = start;
    if (answer) {
        // No zero byte is left in an answer: the end is the string's own.
        c = next_system_character(&after);
    } else {
        const unsigned char* cursor = reinterpret_cast<const unsigned char*>(start);
        const INT_S32 read = next_text_character(&cursor, &in_run);
        c = read > 0 ? static_cast<INT_U32>(read) : 0;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A pair of groups stands for one character above U+FFFF.
            const unsigned char* past_low = cursor;
            bool run_after_low = in_run;
            const INT_S32 low = next_text_character(&past_low, &run_after_low);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<INT_U32>(low) - 0xDC00);
                cursor = past_low;
                in_run = run_after_low;
            }
        }
        after = reinterpret_cast<const char*>(cursor);
    }
    if (c == 0) {
        at = bytes.size();
        return false;
    }
    at = static_cast<size_t>(after - bytes.c_str());
    *code = c;
    return true;
}

unsigned long clipboard_answer_request(const XEvent& event)
{
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (request.selection != clipboard_atom || clipboard_atom == 0 || held_text == nullptr)
        return None;
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == targets_atom) {
        const long targets[] = {static_cast<long>(text_atom), static_cast<long>(compound_text_atom),
                                static_cast<long>(utf8_string_atom), static_cast<long>(XA_STRING),
                                static_cast<long>(targets_atom)};
        XChangeProperty(x_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), sizeof targets / sizeof targets[0]);
        return property;
    }
    std::string bytes;
    Atom type = None;
    // The text alone: a terminating zero would reach other programs' pastes
    // as a NUL byte. A text too long for one request is answered as no text.
    if (!offered_form(request.target, &bytes, &type) || !fits_one_request(bytes.size()))
        return None;
    XChangeProperty(x_display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return property;
}
