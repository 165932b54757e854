#pragma once
// WM_FOOTBALL_PITCH: a football pitch seen from above with two sides of
// player markers and a ball. The pitch is described in yards and scaled to the
// widget; players and the ball are placed in pitch coordinates (tenths of a
// yard, x along the length from one goal line, y across from one touchline)
// and may glide to a new place over a time. The grass, mowing pattern and
// field markings are drawn once per relayout into pitch_image; a paint copies
// that image and draws the markers and the ball on top (pitch_drawing.cpp).
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "wm/screen_object.h"

// PITCH_SETTINGS::flags
enum : INT_U16
{
    PITCH_SIDE0_BOX = 0x1,
    PITCH_SIDE1_BOX = 0x2,
    PITCH_BOX_LABELS = 0x4,
    PITCH_ALIGN_TOP = 0x8,
    PITCH_ALIGN_BOTTOM = 0x10,
    PITCH_ALIGN_LEFT = 0x20,
    PITCH_ALIGN_RIGHT = 0x40,
    PITCH_FACING_LINES = 0x80,
    PITCH_VERTICAL = 0x100,
    PITCH_HORIZONTAL = 0x200,
};

// Colours of a colour set.
enum : INT_S32
{
    PITCH_FILL = 0,
    PITCH_SECONDARY = 1,   // numbers and facing lines
    PITCH_OUTLINE = 2,
};

// The settings handed to init. Defaults (pitch_default_settings): flags 0;
// 110 x 70 yards, margin 5, goal 2 deep and 8 wide, lines 2 tenths thick;
// markers 12 and ball 6 pixels; numbers in the back buffer's font and size
// (-1, -1, -1); surface 0, mowing 0x1; white lines, half-white thirds, black
// labels; sets red, blue, yellow and cyan with white numbers and black
// outlines; a white ball rolling a frame per 4 pixels, full size at a height
// of 100 pixels, shadows up to 8 pixels at 50 %; a full-size pitch (arc
// radius 6 yards, no small-pitch halfway line).
struct PITCH_SETTINGS
{
    INT_U16 flags;
    INT_S16 length;            // yards between the goal lines
    INT_S16 width;             // yards between the touchlines
    INT_S16 margin;            // yards drawn around the field lines
    INT_S16 goal_depth;        // yards behind each goal line; 0 draws no goal
    INT_S16 goal_width;        // yards
    INT_S16 line_thickness;    // tenths of a yard
    INT_S16 marker_size;       // pixels
    INT_S16 ball_size;         // pixels
    INT_S8 number_font;        // -1: the back buffer's font
    INT_S16 number_width;      // -1: the back buffer's character width
    INT_S16 number_height;     // -1: the back buffer's character height
    INT_U8 surface;            // grass style flags
    INT_U8 mowing;             // 0x1 bands along, 0x2 across, 0x4 rings
    ARGB_COLOUR line_colour;
    ARGB_COLOUR alt_line_colour;   // lines on the 0x10 surface
    ARGB_COLOUR thirds_colour;
    ARGB_COLOUR label_colour;
    // Sets 0 side 0, 1 side 1, 2 side 0 alternates, 3 side 1 alternates;
    // each fill, secondary, outline.
    ARGB_COLOUR colour_sets[4][3];
    ARGB_COLOUR ball_colour;
    INT_S16 roll_step;         // pixels of travel per ball frame; below 1 counts as 1
    INT_S16 height_range;      // ball height of the largest image; below 1 counts as 1
    INT_S16 shadow_range;      // largest shadow offset, pixels
    INT_S16 shadow_strength;   // shade percentage at full opacity
    INT_U8 small_pitch;        // no goal or penalty areas
    INT_S16 arc_radius;        // yards: the small pitch's goal arc
    INT_U8 small_halfway;      // small pitch: halfway line and centre circle
};

PITCH_SETTINGS pitch_default_settings();

// Coordinates of markers and the ball meaning "not on the pitch".
constexpr INT_S16 PITCH_OFF = -32768;

struct PITCH_PLAYER
{
    INT_S16 x;                 // marker centre in widget pixels; PITCH_OFF: off the pitch
    INT_S16 y;
    INT_U8 alternate;          // drawn with the alternate set, left out of the side's box
    INT_U8 alpha;              // 255 opaque
    INT_S16 angle;             // stored for drawing: 0-359
    INT_S16 start_x;
    INT_S16 start_y;
    INT_S16 target_x;
    INT_S16 target_y;
    INT_U32 duration;          // ms; 0: no movement
    INT_U32 start_time;
    INT_S16 number;            // shirt number; -1: none
};

class WM_FOOTBALL_PITCH : public WM_SCREEN_OBJECT
{
public:
    // Empty images, no ball images or players, the default settings, the ball
    // off the pitch; init sets the widget up.
    WM_FOOTBALL_PITCH();
    // Frees the ball images and the player arrays.
    ~WM_FOOTBALL_PITCH() override;

    // Corners inclusive. Copies the settings when given (else keeps the
    // current ones), chooses the orientation, makes players_per_side entries a
    // side (a negative count counts as 0; earlier arrays are freed) numbered
    // from 1, and relayouts.
    void init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const PITCH_SETTINGS* settings_in, INT_U8 thirds_in,
              INT_S16 players);
    // Drawn area and pitch image from the settings; then build_background,
    // the mowing pattern, the markings, build_ball_images and
    // build_marker_images.
    void relayout();

    // Places a marker (pitch coordinates, angle in degrees); with a duration
    // it glides there. A side above 1 or an index out of range is ignored; a
    // place off the pitch takes the marker off.
    void set_player(INT_S32 side, INT_S32 index, INT_S32 px, INT_S32 py, INT_S32 angle, INT_U8 alternate_in,
                    INT_U32 duration);
    // Screen position (widget position added), -1 for a coordinate off the
    // pitch; with use_target and a movement under way, its target. Both -1 out
    // of range.
    void get_player_position(INT_S32 side, INT_S32 index, INT_S16* out_x, INT_S16* out_y, bool use_target) const;
    void set_player_alpha(INT_S32 side, INT_S32 index, INT_U8 alpha);
    // -1 out of range.
    [[nodiscard]] INT_S16 get_player_alpha(INT_S32 side, INT_S32 index) const;
    // Places the ball (pitch coordinates, height in tenths of a yard).
    void set_ball(INT_S32 px, INT_S32 py, INT_S32 height, INT_U32 duration);
    void get_ball_position(INT_S16* out_x, INT_S16* out_y, bool use_target) const;
    void set_ball_alpha(INT_U8 alpha);
    [[nodiscard]] INT_U8 get_ball_alpha() const { return ball_alpha; }
    // Pitch coordinates to widget pixels.
    void pitch_to_widget(INT_S32 px, INT_S32 py, INT_S16* out_x, INT_S16* out_y) const;
    // A named point of the markings in widget pixels (1-13); 0, 0 for others.
    void get_point(INT_S32 which, INT_S16* out_x, INT_S16* out_y) const;
    // The first ball frame, and the first frame of a marker set with the
    // number index + 1 (none for -1); other sets or indexes do nothing.
    void make_ball_icon(IMAGE* image);
    void make_marker_icon(INT_S32 set, IMAGE* image, INT_S32 index);
    // Pixels per yard.
    [[nodiscard]] FLOAT_64 scale() const;

    // Overrides.
    ACTION_CODE update(bool popups) override;
    bool can_focus() override;
    void paint() override;

    // Added virtual operations, in slot order (pitch_drawing.cpp).
    virtual void build_background();
    virtual void build_ball_images();
    virtual void build_marker_images();

    // Fields, in order.
    PITCH_SETTINGS settings;
    INT_S16 ball_frames;
    INT_S16 marker_frames;
    INT_S16 ball_image_count;
    IMAGE pitch_image;
    IMAGE* ball_images;            // owned (new[]), ball_image_count of them; null for none
    IMAGE marker_images[4];
    INT_U8 vertical;
    INT_S16 drawn_width;
    INT_S16 drawn_height;
    INT_U8 thirds;
    INT_S16 players_per_side;
    PITCH_PLAYER* players[2];      // owned (new[]); null without players
    INT_S16 ball_x;                // widget pixels; PITCH_OFF: not on the pitch
    INT_S16 ball_y;
    INT_S16 ball_z;
    INT_U8 ball_alpha;
    INT_S16 ball_start_x;
    INT_S16 ball_start_y;
    INT_S16 ball_start_z;
    INT_S16 ball_target_x;
    INT_S16 ball_target_y;
    INT_S16 ball_target_z;
    INT_U32 ball_duration;
    INT_U32 ball_start_time;
    INT_S16 field_x;
    INT_S16 field_y;

    // Frees the ball images; ball_image_count 0.
    void destroy_ball_images();

protected:
    // Divisors that count as 1 below 1.
    [[nodiscard]] INT_S32 safe_ball_frames() const;
    [[nodiscard]] INT_S32 safe_marker_frames() const;
    [[nodiscard]] INT_S32 safe_height_range() const;
    [[nodiscard]] INT_S32 safe_roll_step() const;

private:
    struct FIELD
    {
        INT_S32 x1, y1, x2, y2, cx, cy;
    };
    // The field rectangle inside the pitch image.
    [[nodiscard]] FIELD field() const;
    void draw_mowing();
    void draw_markings();
    void draw_end(const FIELD& f, bool far_end, INT_S32 w, ARGB_COLOUR* c);
    void paint_side(INT_S32 side, IMAGE* target);
    void paint_ball(IMAGE* target);
    [[nodiscard]] PITCH_PLAYER* entry(INT_S32 side, INT_S32 index) const;
    // Invalidations in widget pixels.
    void redraw_square(INT_S32 cx, INT_S32 cy, INT_S32 size);
    void redraw_marker(const PITCH_PLAYER& p);
    void redraw_ball();
    void redraw_side_box(INT_S32 side);
    [[nodiscard]] INT_S32 shadow_offset() const;
    void free_players();

    IMAGE scratch;   // the background under a translucent marker or ball
};
