// The football pitch widget: set-up and layout, the coordinate mapping, the
// player and ball operations and their glides. The drawing is in
// pitch_drawing.cpp.
#include "wm/pitch.h"

#include <new>

#include "core/utilities.h"
#include "wm/deletion_guard.h"

namespace
{

// The glide rule: start + (target - start) * elapsed / duration, in 64 bits.
INT_S16 glide(INT_S16 start, INT_S16 target, INT_U32 elapsed, INT_U32 duration)
{
    // Callers pass a nonzero duration, since update calls this only while moving_at holds.
    // Example: start 10, target 50, 250 ms of 1000 gives 10 + 40 * 250 / 1000 = 20; the 64-bit
    // product keeps distance times milliseconds from overflowing.
    return (INT_S16)(start + ((INT_S64)target - start) * (INT_S64)elapsed / (INT_S64)duration);
}

// Still moving at time t: the end lies after t.
bool moving_at(INT_U32 start_time, INT_U32 duration, INT_U32 t)
{
    // The unsigned difference survives the millisecond clock wrapping: a start of 4294967000 and a
    // t of 200 differ by 496. A t before the start gives a huge difference, so the glide counts as
    // finished.
    return (INT_U32)(t - start_time) < duration;
}

}   // namespace

PITCH_SETTINGS pitch_default_settings()
{
    // set_player and set_ball take positions in tenths of the unit of length, width and margin, as
    // they compare against ten times these values.
    PITCH_SETTINGS s{};
    s.flags = 0;
    s.length = 110;
    s.width = 70;
    s.margin = 5;
    s.goal_depth = 2;
    s.goal_width = 8;
    s.line_thickness = 2;
    s.marker_size = 12;
    s.ball_size = 6;
    s.number_font = -1;
    s.number_width = -1;
    s.number_height = -1;
    s.surface = 0;
    s.mowing = 0x1;
    s.line_colour = make_colour(255, 255, 255, 255);
    s.alt_line_colour = make_colour(255, 255, 255, 255);
    s.thirds_colour = make_colour(128, 255, 255, 255);
    s.label_colour = make_colour(255, 0, 0, 0);
    const ARGB_COLOUR white = make_colour(255, 255, 255, 255), black = make_colour(255, 0, 0, 0);
    const ARGB_COLOUR fills[4] = {make_colour(255, 220, 0, 0), make_colour(255, 0, 60, 220),
                                  make_colour(255, 240, 220, 0), make_colour(255, 0, 220, 220)};
    for (int k = 0; k < 4; k++)
    {
        s.colour_sets[k][PITCH_FILL] = fills[k];
        s.colour_sets[k][PITCH_SECONDARY] = white;
        s.colour_sets[k][PITCH_OUTLINE] = black;
    }
    // The third colour set alone takes black as its secondary colour.
    s.colour_sets[2][PITCH_SECONDARY] = black;
    s.ball_colour = white;
    s.roll_step = 4;
    s.height_range = 100;
    s.shadow_range = 8;
    s.shadow_strength = 50;
    s.small_pitch = 0;
    s.arc_radius = 6;
    s.small_halfway = 0;
    return s;
}

// ---- Construction and layout -----------------------------------------------------------

WM_FOOTBALL_PITCH::WM_FOOTBALL_PITCH()
    : WM_SCREEN_OBJECT(1, nullptr, nullptr, 0), settings(pitch_default_settings()), ball_frames(1), marker_frames(1),
      ball_image_count(0), ball_images(nullptr), vertical(0), drawn_width(0), drawn_height(0), thirds(0),
      players_per_side(0), players{nullptr, nullptr}, ball_x(PITCH_OFF), ball_y(PITCH_OFF), ball_z(0),
      ball_alpha(255), ball_start_x(0), ball_start_y(0), ball_start_z(0), ball_target_x(0), ball_target_y(0),
      ball_target_z(0), ball_duration(0), ball_start_time(0), field_x(0), field_y(0)
{
    // The ball starts off the pitch, and both player arrays stay null until init allocates them.
    pitch_image.init(-1, -1);
    for (IMAGE& m : marker_images)
        m.init(-1, -1);
}

WM_FOOTBALL_PITCH::~WM_FOOTBALL_PITCH()
{
    // Each helper nulls its pointer after freeing, so nothing here can be freed twice.
    destroy_ball_images();
    free_players();
}

void WM_FOOTBALL_PITCH::free_players()
{
    for (PITCH_PLAYER*& side : players)
    {
        // delete[] on a side never allocated does nothing; nulling the pointer lets init and the
        // destructor both call this.
        delete[] side;
        side = nullptr;
    }
}

void WM_FOOTBALL_PITCH::destroy_ball_images()
{
    delete[] ball_images;
    ball_images = nullptr;
    ball_image_count = 0;
}

void WM_FOOTBALL_PITCH::init(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const PITCH_SETTINGS* settings_in,
                             INT_U8 thirds_in, INT_S16 players)
{
    x = x1;
    y = y1;
    // Corners are inclusive, so x1 = 10, x2 = 209 gives a width of 200; a reversed pair gives 0,
    // and both sizes are clamped to 16 bits.
    const INT_S32 w = (INT_S32)x2 - x1 + 1, h = (INT_S32)y2 - y1 + 1;
    width = saturate_s16(w > 0 ? w : 0);
    height = saturate_s16(h > 0 ? h : 0);
    field_x = field_y = 0;
    if (settings_in != nullptr)
        settings = *settings_in;
    // PITCH_VERTICAL is checked before PITCH_HORIZONTAL; with neither, a widget taller than wide,
    // e.g. 200 by 300, draws the pitch vertically.
    if (settings.flags & PITCH_VERTICAL)
        vertical = 1;
    else if (settings.flags & PITCH_HORIZONTAL)
        vertical = 0;
    else
        vertical = width < height ? 1 : 0;
    thirds = thirds_in;
    players_per_side = players > 0 ? players : 0;

    // Earlier arrays go first, so calling init again resizes the sides; a count of 0 or less
    // leaves both null, which entry and update treat as no players. The parameter players hides
    // the member, hence this->players below.
    free_players();
    if (players_per_side > 0)
        for (PITCH_PLAYER*& side : this->players)
        {
            side = new PITCH_PLAYER[players_per_side];
            for (INT_S16 i = 0; i < players_per_side; i++)
            {
                PITCH_PLAYER& p = side[i];
                // Each player starts off the pitch, fully opaque, with no glide, numbered 1 to
                // players_per_side.
                p = PITCH_PLAYER{};
                p.x = p.y = PITCH_OFF;
                p.alpha = 255;
                p.number = (INT_S16)(i + 1);
            }
        }
    // Ball images are dropped here and rebuilt by relayout for the new settings.
    destroy_ball_images();
    relayout();
}

void WM_FOOTBALL_PITCH::relayout()
{
    const INT_S32 length = settings.length, wide = settings.width, margin = settings.margin;
    // along is the pitch's extent with margins on the widget's x axis, across its extent on the y
    // axis.
    const INT_S32 along = vertical ? wide + 2 * margin : length + 2 * margin;
    const INT_S32 across = vertical ? length + 2 * margin : wide + 2 * margin;
    // A pitch without extent has no drawn area (and a scale of 0).
    if (along <= 0 || across <= 0 || width <= 0 || height <= 0)
        drawn_width = drawn_height = 0;
    else
    {
        // The drawn area keeps the pitch's proportions: full width first, full height if that is
        // too tall. Example: 120 by 80 units in a 400 by 300 widget gives 400 by 266; in 400 by
        // 200, 266 is too tall, so 300 by 200.
        INT_S64 dw = width, dh = (INT_S64)across * width / along;
        if (dh > height)
        {
            dh = height;
            dw = (INT_S64)along * height / across;
        }
        drawn_width = saturate_s16(dw);
        drawn_height = saturate_s16(dh);
    }
    // The image covers the whole widget, not just the drawn area; field() places the drawn area
    // inside it.
    pitch_image.create(width, height);
    build_background();
    draw_mowing();
    draw_markings();
    build_ball_images();
    build_marker_images();
    invalidate();
}

FLOAT_64 WM_FOOTBALL_PITCH::scale() const
{
    // Pixels per unit along the widget's x axis, 0 when that extent is not positive. Example: a
    // drawn width of 400 over 120 units gives about 3.33.
    const INT_S32 along = vertical ? settings.width + 2 * settings.margin : settings.length + 2 * settings.margin;
    if (along <= 0)
        return 0;
    // Single precision, as the scale has always been kept: trunc(12 s) at
    // 400 / 120 pixels a yard is 39.
    return (FLOAT_32)drawn_width / (FLOAT_32)along;
}

INT_S32 WM_FOOTBALL_PITCH::safe_ball_frames() const
{
    // Never below 1, whatever the field holds; the same holds for the three helpers below.
    return ball_frames < 1 ? 1 : ball_frames;
}

INT_S32 WM_FOOTBALL_PITCH::safe_marker_frames() const
{
    return marker_frames < 1 ? 1 : marker_frames;
}

INT_S32 WM_FOOTBALL_PITCH::safe_height_range() const
{
    // At least 1, so shadow_offset can divide by it.
    return settings.height_range < 1 ? 1 : settings.height_range;
}

INT_S32 WM_FOOTBALL_PITCH::safe_roll_step() const
{
    return settings.roll_step < 1 ? 1 : settings.roll_step;
}

WM_FOOTBALL_PITCH::FIELD WM_FOOTBALL_PITCH::field() const
{
    const FLOAT_64 s = scale();
    // Placement uses the pitch image's size; right and bottom alignment leave one spare pixel at
    // the far edge, centring splits the slack.
    const INT_S32 iw = pitch_image.width, ih = pitch_image.height;
    INT_S32 ox, oy;
    if (settings.flags & PITCH_ALIGN_LEFT)
        ox = 0;
    else if (settings.flags & PITCH_ALIGN_RIGHT)
        ox = iw - drawn_width - 1;
    else
        ox = (iw - drawn_width) / 2;
    if (settings.flags & PITCH_ALIGN_TOP)
        oy = 0;
    else if (settings.flags & PITCH_ALIGN_BOTTOM)
        oy = ih - drawn_height - 1;
    else
        oy = (ih - drawn_height) / 2;
    FIELD f;
    // The field lies inside the scaled margins, its corners truncated. Example: a 400-pixel image,
    // drawn width 300 centred (ox = 50), margin 5 at 2.5 pixels a unit: x1 = 62, x2 = 336, cx = 62
    // + 275 / 2 = 199.
    f.x1 = (INT_S32)(settings.margin * s + ox);
    f.y1 = (INT_S32)(settings.margin * s + oy);
    f.x2 = (INT_S32)(drawn_width - settings.margin * s - 1 + ox);
    f.y2 = (INT_S32)(drawn_height - settings.margin * s - 1 + oy);
    f.cx = f.x1 + (f.x2 - f.x1 + 1) / 2;
    f.cy = f.y1 + (f.y2 - f.y1 + 1) / 2;
    return f;
}

// ---- Mapping ----------------------------------------------------------------------------

void WM_FOOTBALL_PITCH::pitch_to_widget(INT_S32 px, INT_S32 py, INT_S16* out_x, INT_S16* out_y) const
{
    const FLOAT_64 s = scale();
    INT_S64 wx, wy;
    // Input is in tenths of a unit; output is pixels offset by field_x and field_y, clamped to 16
    // bits. On a vertical pitch px = 0 maps to the largest y and 10 * length to field_y. Example:
    // horizontal, s = 2.5, px = 550 gives 137.
    if (vertical)
    {
        wx = (INT_S64)(py * s / 10) + field_x;
        wy = (INT_S64)((10.0 * settings.length - px) * s / 10) + field_y;
    }
    else
    {
        wx = (INT_S64)(px * s / 10) + field_x;
        wy = (INT_S64)(py * s / 10) + field_y;
    }
    if (out_x != nullptr)
        *out_x = saturate_s16(wx);
    if (out_y != nullptr)
        *out_y = saturate_s16(wy);
}

void WM_FOOTBALL_PITCH::get_point(INT_S32 which, INT_S16* out_x, INT_S16* out_y) const
{
    const FIELD f = field();
    const FLOAT_64 s = scale();
    // d turns a distance in whole units into pixels, truncated.
    auto d = [s](INT_S32 yards) { return (INT_S32)(yards * s); };
    INT_S32 px = 0, py = 0;
    // Vertical pitches have the same points with the axes exchanged.
    switch (which)
    {
    // Results are pitch-image pixels from field(), without the widget's position. 1 and 2 are the
    // field's corners, 3 its centre; 4 and 5 are opposite corners of an area 18 deep and 44 across
    // at the first end, 6 and 7 of one 6 deep and 20 across, 8 a point 12 in on the centre line; 9
    // to 13 repeat these at the far end. Other values give (0, 0).
    case 1: px = f.x1, py = f.y1; break;
    case 2: px = f.x2, py = f.y2; break;
    case 3: px = f.cx, py = f.cy; break;
    case 4: vertical ? (px = f.cx - d(22), py = f.y1) : (px = f.x1, py = f.cy - d(22)); break;
    case 5: vertical ? (px = f.cx + d(22), py = f.y1 + d(18)) : (px = f.x1 + d(18), py = f.cy + d(22)); break;
    case 6: vertical ? (px = f.cx - d(10), py = f.y1) : (px = f.x1, py = f.cy - d(10)); break;
    case 7: vertical ? (px = f.cx + d(10), py = f.y1 + d(6)) : (px = f.x1 + d(6), py = f.cy + d(10)); break;
    case 8: vertical ? (px = f.cx, py = f.y1 + d(12)) : (px = f.x1 + d(12), py = f.cy); break;
    case 9: vertical ? (px = f.cx - d(22), py = f.y2 - d(18)) : (px = f.x2 - d(18), py = f.cy - d(22)); break;
    case 10: vertical ? (px = f.cx + d(22), py = f.y2) : (px = f.x2, py = f.cy + d(22)); break;
    case 11: vertical ? (px = f.cx - d(10), py = f.y2 - d(6)) : (px = f.x2 - d(6), py = f.cy - d(10)); break;
    case 12: vertical ? (px = f.cx + d(10), py = f.y2) : (px = f.x2, py = f.cy + d(10)); break;
    case 13: vertical ? (px = f.cx, py = f.y2 - d(12)) : (px = f.x2 - d(12), py = f.cy); break;
    default: break;
    }
    if (out_x != nullptr)
        *out_x = saturate_s16(px);
    if (out_y != nullptr)
        *out_y = saturate_s16(py);
}

// ---- Players ----------------------------------------------------------------------------

PITCH_PLAYER* WM_FOOTBALL_PITCH::entry(INT_S32 side, INT_S32 index) const
{
    // Null for a side other than 0 or 1, an index outside 0 to players_per_side - 1, or a side not
    // allocated.
    if (side < 0 || side > 1 || index < 0 || index >= players_per_side || players[side] == nullptr)
        return nullptr;
    return &players[side][index];
}

void WM_FOOTBALL_PITCH::redraw_square(INT_S32 cx, INT_S32 cy, INT_S32 size)
{
    // cx and cy are relative to the widget; the rectangle is the size square around them plus one
    // pixel each side. Example: x = 100, cx = 50, size 12 gives left 143 and right 156.
    const INT_S32 left = x + cx - size / 2 - 1, top = y + cy - size / 2 - 1;
    invalidate_rect(saturate_s16(left), saturate_s16(top), saturate_s16(left + size + 1), saturate_s16(top + size + 1));
}

void WM_FOOTBALL_PITCH::redraw_marker(const PITCH_PLAYER& p)
{
    // A marker off the pitch has nothing on screen to invalidate.
    if (p.x != PITCH_OFF && p.y != PITCH_OFF)
        redraw_square(p.x, p.y, settings.marker_size);
}

void WM_FOOTBALL_PITCH::redraw_side_box(INT_S32 side)
{
    const INT_U16 box = side == 0 ? PITCH_SIDE0_BOX : PITCH_SIDE1_BOX;
    // Only when the side's box flag is set is each marker of the side with alternate 0 invalidated
    // as well.
    if (!(settings.flags & box) || players[side] == nullptr)
        return;
    for (INT_S32 i = 0; i < players_per_side; i++)
        if (!players[side][i].alternate)
            redraw_marker(players[side][i]);
}

void WM_FOOTBALL_PITCH::set_player(INT_S32 side, INT_S32 index, INT_S32 px, INT_S32 py, INT_S32 angle,
                                   INT_U8 alternate_in, INT_U32 duration)
{
    PITCH_PLAYER* p = entry(side, index);
    if (p == nullptr)
        return;
    const INT_S32 around = settings.goal_depth + settings.margin;
    // Positions are in tenths and may reach past the field by margin plus goal depth. Example:
    // length 110, margin 5, goal depth 2 accepts px from -70 to 1169.
    const bool on_pitch = px >= -10 * around && px < 10 * (around + settings.length) && py >= -10 * around &&
                          py < 10 * (around + settings.width);
    const bool was_on = p->x != PITCH_OFF && p->y != PITCH_OFF;
    if (!on_pitch)
    {
        if (was_on)
            redraw_marker(*p);
        // A glide under way would bring it back.
        p->x = p->y = PITCH_OFF;
        p->duration = p->start_time = 0;
        redraw_side_box(side);
        return;
    }

    // Angles above 359 are clamped and negative ones wrapped: -90 becomes 359 - 89 = 270, -360
    // becomes 0. Horizontal pitches store it turned by 90, so 270 becomes 0.
    if (angle > 359)
        angle = 359;
    if (angle < 0)
        angle = (INT_S32)(359 - (-(INT_S64)angle - 1) % 360);
    INT_S32 stored = angle;
    if (!vertical)
    {
        stored = angle + 90;
        if (stored > 359)
            stored -= 360;
    }

    INT_S16 wx, wy;
    pitch_to_widget(px, py, &wx, &wy);
    // Nothing changes when position and stored angle both match, so a call that changes only
    // alternate returns here without storing it.
    if (wx == p->x && wy == p->y && stored == p->angle)
        return;

    p->angle = (INT_S16)stored;
    // A glide starts only with a nonzero duration, a marker already on the pitch and a new
    // position; the marker stays put and update moves it from frame_time on. Otherwise it jumps,
    // invalidating its old and new squares.
    if (duration != 0 && was_on && (wx != p->x || wy != p->y))
    {
        p->start_x = p->x;
        p->start_y = p->y;
        p->target_x = wx;
        p->target_y = wy;
        p->start_time = frame_time;
        p->duration = duration;
        p->alternate = alternate_in;
        // The new facing shows at once.
        redraw_marker(*p);
    }
    else
    {
        redraw_marker(*p);
        p->x = wx;
        p->y = wy;
        p->alternate = alternate_in;
        p->duration = p->start_time = 0;
        redraw_marker(*p);
    }
    redraw_side_box(side);
}

void WM_FOOTBALL_PITCH::get_player_position(INT_S32 side, INT_S32 index, INT_S16* out_x, INT_S16* out_y,
                                            bool use_target) const
{
    INT_S16 rx = -1, ry = -1;
    const PITCH_PLAYER* p = entry(side, index);
    if (p != nullptr)
    {
        // Results include the widget's position; -1 means off the pitch or an invalid entry. With
        // use_target a gliding player reports its destination.
        INT_S16 px = p->x, py = p->y;
        if (use_target && p->duration != 0)
        {
            px = p->target_x;
            py = p->target_y;
        }
        rx = px == PITCH_OFF ? -1 : saturate_s16((INT_S32)px + x);
        ry = py == PITCH_OFF ? -1 : saturate_s16((INT_S32)py + y);
    }
    if (out_x != nullptr)
        *out_x = rx;
    if (out_y != nullptr)
        *out_y = ry;
}

void WM_FOOTBALL_PITCH::set_player_alpha(INT_S32 side, INT_S32 index, INT_U8 alpha)
{
    PITCH_PLAYER* p = entry(side, index);
    // An unchanged alpha costs no redraw.
    if (p == nullptr || p->alpha == alpha)
        return;
    p->alpha = alpha;
    redraw_marker(*p);
}

INT_S16 WM_FOOTBALL_PITCH::get_player_alpha(INT_S32 side, INT_S32 index) const
{
    const PITCH_PLAYER* p = entry(side, index);
    // -1 for an invalid side or index.
    return p != nullptr ? p->alpha : -1;
}

// ---- Ball ---------------------------------------------------------------------------------

INT_S32 WM_FOOTBALL_PITCH::shadow_offset() const
{
    const INT_S32 range = safe_height_range();
    // Height is clamped before scaling. Example: shadow range 8, height range 100, ball_z 50 gives
    // 4; a ball_z of 100 or more gives 8.
    const INT_S32 h = ball_z < range ? ball_z : range;
    return settings.shadow_range * h / range;
}

void WM_FOOTBALL_PITCH::redraw_ball()
{
    if (ball_x == PITCH_OFF || ball_y == PITCH_OFF)
        return;
    // The ball's square and its shadow's, shifted diagonally by the offset, are both invalidated.
    redraw_square(ball_x, ball_y, settings.ball_size);
    const INT_S32 d = shadow_offset();
    redraw_square(ball_x + d, ball_y + d, settings.ball_size);
}

void WM_FOOTBALL_PITCH::set_ball(INT_S32 px, INT_S32 py, INT_S32 height_in, INT_U32 duration)
{
    // The ball may reach past the field by the goal depth along the length and by the margin
    // across, unlike a player's bounds.
    const bool on_pitch = px >= -10 * settings.goal_depth && px < 10 * (settings.goal_depth + settings.length) &&
                          py >= -10 * settings.margin && py < 10 * (settings.margin + settings.width);
    const bool was_on = ball_x != PITCH_OFF && ball_y != PITCH_OFF;
    if (!on_pitch)
    {
        redraw_ball();
        ball_x = ball_y = PITCH_OFF;
        ball_duration = ball_start_time = 0;
        return;
    }
    INT_S16 wx, wy;
    pitch_to_widget(px, py, &wx, &wy);
    // An unchanged position returns before the height is read, so a call changing only the height
    // has no effect.
    if (wx == ball_x && wy == ball_y)
        return;
    // Height is in tenths like the positions and converted with the same scale.
    const INT_S16 z = saturate_s16((INT_S64)(height_in * scale() / 10));
    // Unlike set_player, starting a glide invalidates nothing; update redraws once the ball moves.
    if (duration != 0 && was_on)
    {
        ball_start_x = ball_x;
        ball_start_y = ball_y;
        ball_start_z = ball_z;
        ball_target_x = wx;
        ball_target_y = wy;
        ball_target_z = z;
        ball_start_time = frame_time;
        ball_duration = duration;
        return;
    }
    redraw_ball();
    ball_x = wx;
    ball_y = wy;
    ball_z = z;
    ball_duration = ball_start_time = 0;
    redraw_ball();
}

void WM_FOOTBALL_PITCH::get_ball_position(INT_S16* out_x, INT_S16* out_y, bool use_target) const
{
    // Same convention as get_player_position: widget coordinates, -1 off the pitch, the
    // destination with use_target during a glide.
    INT_S16 px = ball_x, py = ball_y;
    if (use_target && ball_duration != 0)
    {
        px = ball_target_x;
        py = ball_target_y;
    }
    if (out_x != nullptr)
        *out_x = px == PITCH_OFF ? -1 : saturate_s16((INT_S32)px + x);
    if (out_y != nullptr)
        *out_y = py == PITCH_OFF ? -1 : saturate_s16((INT_S32)py + y);
}

void WM_FOOTBALL_PITCH::set_ball_alpha(INT_U8 alpha)
{
    if (alpha == ball_alpha)
        return;
    ball_alpha = alpha;
    redraw_ball();
}

// ---- Frames -------------------------------------------------------------------------------

bool WM_FOOTBALL_PITCH::can_focus()
{
    // The pitch never takes focus.
    return false;
}

ACTION_CODE WM_FOOTBALL_PITCH::update(bool popups)
{
    // A child's per-frame call-out may delete the pitch, whatever it answers.
    bool gone = false;
    ACTION_CODE base;
    {
        // The guard sets gone if the pitch is deleted during the base update; its scope ends
        // before any member is touched again.
        WM_DELETION_GUARD guard(deleted_flag, &gone);
        base = WM_SCREEN_OBJECT::update(popups);
    }
    // After deletion no member may be read, so return at once; a nonzero answer from the base is
    // passed on and no glide advances this frame.
    if (gone || base != 0)
        return base;
    // Every glide is sampled at the same frame_time, the clock set_player and set_ball start them
    // from.
    const INT_U32 t = frame_time;
    for (INT_S32 side = 0; side < 2; side++)
    {
        if (players[side] == nullptr)
            continue;
        bool moved = false;
        for (INT_S32 i = 0; i < players_per_side; i++)
        {
            PITCH_PLAYER& p = players[side][i];
            if (p.duration == 0)
                continue;
            INT_S16 nx = p.target_x, ny = p.target_y;
            // Past its end a glide snaps to the target and clears its duration, so the final
            // position is exact.
            if (moving_at(p.start_time, p.duration, t))
            {
                const INT_U32 elapsed = t - p.start_time;
                nx = glide(p.start_x, p.target_x, elapsed, p.duration);
                ny = glide(p.start_y, p.target_y, elapsed, p.duration);
            }
            else
                p.duration = p.start_time = 0;
            if (nx != p.x || ny != p.y)
            {
                redraw_marker(p);
                p.x = nx;
                p.y = ny;
                redraw_marker(p);
                moved = true;
            }
        }
        // The side box is invalidated once per side, however many of its players moved.
        if (moved)
            redraw_side_box(side);
    }

    if (ball_duration != 0)
    {
        INT_S16 nx = ball_target_x, ny = ball_target_y, nz = ball_target_z;
        if (moving_at(ball_start_time, ball_duration, t))
        {
            const INT_U32 elapsed = t - ball_start_time;
            nx = glide(ball_start_x, ball_target_x, elapsed, ball_duration);
            ny = glide(ball_start_y, ball_target_y, elapsed, ball_duration);
            // The ball's height glides with its position, moving the shadow too.
            nz = glide(ball_start_z, ball_target_z, elapsed, ball_duration);
        }
        else
            ball_duration = ball_start_time = 0;
        if (nx != ball_x || ny != ball_y || nz != ball_z)
        {
            redraw_ball();
            ball_x = nx;
            ball_y = ny;
            ball_z = nz;
            redraw_ball();
        }
    }
    // 0 whenever the base update answered 0.
    return 0;
}
