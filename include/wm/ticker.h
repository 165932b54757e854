#pragma once
// WM_TICKER: a one-line box of text messages, each scrolling in from the
// right edge and out at the left on the frame clock, one after the other.
// With a separator set the messages are joined into one long line (separator,
// then each message followed by the separator) that scrolls as a whole.
// Messages may repeat a number of cycles, be kept against the size limit and
// carry a value for the owner; a cycle callback marks the end of each pass
// through the list, and clicks are reported through the event callback (the
// owner reads current_message to know which message was clicked).
#include "core/ptrarray.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "wm/screen_object.h"

// One message, owned by the ticker.
struct TICKER_MESSAGE
{
    char* text;            // owned (new[]), zero-terminated
    PTR_INT_CAST value;    // the owner's; pointer-wide
    INT_U8 keep;           // non-zero: not dropped by the size limit while others can be
    INT_S16 repeats;       // further cycles the message stays; negative: for ever
};

typedef void (*TICKER_CYCLE_CALLBACK)(PTR_INT_CAST argument);

// Longest joined text (terminator included) and longest line of an added text.
constexpr INT_S32 TICKER_TEXT_LIMIT = 32767;

class WM_TICKER : public WM_SCREEN_OBJECT
{
public:
    // The base only; init gives it its box and settings.
    WM_TICKER(INT_U8 visible_in, WM_EVENT_CALLBACK callback, void* user_pointer_in, PTR_INT_CAST user_value_in);
    ~WM_TICKER() override;

    // Box (inclusive corners), speed (ms to travel one widget width), limit
    // (most messages kept, 0 none; negatives count as 0), colour (null: 0),
    // font slot (255: the drawing target's), character size (65535: its
    // defaults), draw_text style flags, click mode (0 press, 1 release, 2
    // both). Ends with clear.
    void init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 speed_in, INT_S16 limit_in,
              const ARGB_COLOUR* colour_in, INT_U8 font_in, INT_U16 char_width_in, INT_U16 char_height_in,
              INT_U16 style_flags_in, INT_U32 click_mode_in);

    // Adds the text, one message per line (split at line feeds, else carriage
    // returns; a text ending in a break adds an empty message). Answers the
    // index of the last message added, or -1: a line over TICKER_TEXT_LIMIT
    // bytes, a null text or no memory (then nothing of that line is added).
    INT_S32 add_message(const char* text, PTR_INT_CAST value, INT_U8 keep, INT_S16 repeats);
    // Ignored unless 0 <= index < count.
    void remove_message(INT_S32 index);
    // Every message and the separator go.
    void clear();
    // A copy of the text switches joined mode on; null switches it off. The
    // pass on show is not restarted.
    void set_separator(const char* text);
    void pause(bool paused);
    void rebuild_joined_text();

    [[nodiscard]] INT_S32 message_count() const { return messages.count; }
    // The message at an index, or null.
    [[nodiscard]] TICKER_MESSAGE* message_at(INT_S32 index) const;

    ACTION_CODE process() override;
    ACTION_CODE update(bool popups) override;
    bool can_focus() override;
    void paint() override;

    // Fields, in order. Positions and widths are 64-bit so long texts in wide
    // fonts neither wrap nor overflow the position products.
    PTRARRAY messages;             // of TICKER_MESSAGE*, no deleter: freed here
    INT_S16 current_message;       // -1 none
    INT_S64 text_position;         // x of the left end of the text on show; -1 none
    INT_S64 text_width;            // its pixel width (the vidiprinter: its character count)
    INT_U16 limit;
    ARGB_COLOUR text_colour;
    INT_U8 font;
    INT_U16 char_width;
    INT_U16 char_height;
    INT_U16 style_flags;
    char* separator;               // owned copy, or null
    char* joined_text;             // owned, or null
    TICKER_CYCLE_CALLBACK cycle_callback;
    PTR_INT_CAST cycle_argument;   // pointer-wide
    INT_U8 centred;                // texts shown still and centred for their duration
    INT_U8 previous_button;
    INT_U8 repeat_while_held;
    INT_S16 click_x;               // -1 outside the event callback
    INT_S16 click_y;
    INT_S16 speed;
    INT_U32 pass_start;            // frame time the pass began; 0 none
    INT_U32 pass_duration;
    INT_U32 paused_since;          // 0 running
    INT_U16 frame_side_flags;      // 0 no frame
    // The click mode is the base's click_mode.

protected:
    // Called before a message record is freed (removal, the limit, clear).
    virtual void message_removed(TICKER_MESSAGE* message);
    // The end of a pass through the list: repeats counted down, spent
    // messages removed, then the cycle callback. False when the callback
    // deleted the ticker: the caller must not touch it again.
    [[nodiscard]] bool end_cycle();
    // The pixel width of a text in the ticker's font.
    INT_S64 measure(const char* text, INT_S32 count) const;
    // speed * (text width + widget width) / widget width, 0 for a zero or
    // negative result or a zero width.
    INT_U32 duration_for(INT_S64 width_of_text) const;
    [[nodiscard]] bool valid_index(INT_S32 index) const { return index >= 0 && index < messages.count; }

private:
    INT_S32 add_line(const char* text, size_t length, PTR_INT_CAST value, INT_U8 keep, INT_S16 repeats);
    void free_message(INT_S32 index);
    void build_joined_text();
    void drop_joined_text();
};
