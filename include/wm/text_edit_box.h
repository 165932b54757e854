#pragma once
// WM_TEXT_EDIT_BOX: the multi-line text entry. The single-line edit's text,
// caret, filter, maximum length, colours, font, margins, icon and clipboard,
// with the text broken into display lines by word wrap, newlines typed with
// Return, a vertical scroll offset in pixels and line-wise caret keys (Up,
// Down, Home, End, Page Up, Page Down, Control+Home, Control+End). The
// single-line edit's process still handles the other keys. Texts can be
// loaded from and saved to plain text files, which are outside input.
//
// The layout rebuilds on every set_text and paint: typing changes the text
// and the next paint lays it out again, so the caret keys of one process work
// on the layout of the last paint. A line begun by a newline starts at the
// newline itself until a paint moves its start past it.
#include "core/folder.h"
#include "core/llist.h"
#include "core/parameter.h"
#include "core/types.h"
#include "wm/text_edit.h"

// Keysyms the box handles besides those of the single-line edit.
enum : INT_U32
{
    WM_KEY_UP = 65362,
    WM_KEY_DOWN = 65364,
    WM_KEY_PAGE_UP = 65365,
    WM_KEY_PAGE_DOWN = 65366,
};

class WM_TEXT_EDIT_BOX : public WM_TEXT_EDIT
{
public:
    // One display line: the index of its first character in the text and its
    // number of characters (the text holds at most 32767).
    struct TEXT_LINE
    {
        INT_S16 start;
        INT_S16 count;
    };

    // Corners from (x, y) with the given size; max_length above 32767 counts
    // as 32767. The style set is required and copied; a null text is empty.
    // line_spacing: extra pixels between lines.
    WM_TEXT_EDIT_BOX(INT_S16 x, INT_S16 y, INT_U16 width, INT_U16 height, const char* text, INT_U16 max_length,
                     const WM_STYLE_SET* style, INT_S16 line_spacing, WM_EVENT_CALLBACK callback, void* user_pointer,
                     PTR_INT_CAST user_value);
    // Releases the line records and scroll.
    ~WM_TEXT_EDIT_BOX() override;

    // The edit's set_text (cut to the maximum length), then layout_lines.
    void set_text(const char* new_text) override;
    // The character under a point (the edit places the caret with it).
    INT_S16 char_index_at(INT_S16 px, INT_S16 py) override;
    ACTION_CODE process() override;
    void paint() override;

    // Rebuilds lines, caret_line, caret_column, visible_height, line_height
    // and the maximum of scroll from the text and the box's size.
    void layout_lines();

    // 1 when the file was read (the text replaced, or appended to with
    // append), 0 when it cannot be opened (text unchanged). Each line read is
    // added with "\n" after it; reading stops at the maximum length.
    [[nodiscard]] INT_U8 load_text(FOLDER* folder, const char* file_name, INT_U8 append);
    // 1 when the whole text was written and the file closed; 0 when it cannot
    // be opened or a write or the close failed. The text goes into a file
    // beside the named one, flushed to the disk and renamed over it only when
    // complete: on 0 the old file is whole. A link at the name is replaced by
    // the document, not written through.
    [[nodiscard]] INT_U8 save_text(FOLDER* folder, const char* file_name);

    // The record of display line n, or null past the last.
    [[nodiscard]] TEXT_LINE* line_at(INT_S32 n) const;
    [[nodiscard]] INT_S32 line_count() const { return lines.count; }
    [[nodiscard]] INT_S32 scroll_value() const { return scroll.get_int(&scroll.value); }
    [[nodiscard]] INT_S32 scroll_maximum() const { return scroll.get_maximum(); }
    // Sets scroll, kept between 0 and its maximum.
    void set_scroll(INT_S32 value);

    // Fields, in order.
    PTRLLIST lines;              // of TEXT_LINE; owns the records
    INT_S16 caret_line;
    INT_S16 caret_column;        // characters other than newlines before the caret on its line
    INT_S16 line_spacing;
    PARAMETER scroll;            // INT_S32 pixels; minimum 0, maximum set by each layout
    INT_S32 painted_scroll;
    INT_S16 visible_height;
    INT_S16 line_height;         // at least 1

private:
    // Width of count bytes of the text from start in the box's font (the
    // text cut in place, so runs and colour codes measure as drawn).
    [[nodiscard]] INT_S32 measure_span(INT_S32 start, INT_S32 count);
    // Moves a line end out of a wide-character run: to the run's start, or
    // past its end when the run begins the line.
    [[nodiscard]] INT_S32 keep_run_whole(INT_S32 line_start, INT_S32 i) const;
    void append_line(INT_S32 start, INT_S32 count);
    // Adds delta to scroll; false when the value did not change (at a limit),
    // which ends every stepping loop.
    bool step_scroll(INT_S32 delta);
    // Caret keys; true when the key was one of the six.
    bool handle_caret_key(INT_U32 key);
    ACTION_CODE handle_return(bool* gone);
    void move_caret(INT_S32 to);
    // A redraw request that leaves a hidden box hidden.
    void redraw();

    INT_U8 return_taken;         // the pending Return press has inserted its newline
};
