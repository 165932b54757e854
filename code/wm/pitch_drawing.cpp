// How the football pitch draws: grass, mowing pattern and field markings into
// its pitch image once per relayout; the default marker and ball images; and
// each paint, the pitch image, the markers with numbers, facing lines,
// opacity and side boxes, and the ball with its shadow.
#include <cmath>
#include <cstdio>

#include "core/random.h"
#include "graphics/text.h"
#include "wm/pitch.h"
#include "wm/redraw.h"

namespace
{

// (brightness, red base, red range, green base, green range, blue base, blue range)
struct GRASS
{
    // Each channel of a grass pixel is brightness, plus the surface's constant, plus the channel's
    // base, plus a draw from random_int over 0 to the channel's range. A range of 0, as for
    // GRASS_A's blue, gives that channel one fixed value.
    INT_S32 brightness, red_base, red_range, green_base, green_range, blue_base, blue_range;
};
// GRASS_A is the texture used when no other case in choose_surface applies. GRASS_B is used only
// by the mown cases with 0x8 set, GRASS_C by 0x10 and GRASS_D by 0x20.
const GRASS GRASS_A = {30, 47, 31, 84, 24, 33, 0};
const GRASS GRASS_B = {43, 35, 20, 47, 35, 33, 25};
const GRASS GRASS_C = {118, 80, 20, 77, 35, 75, 35};
const GRASS GRASS_D = {102, 41, 29, 55, 43, 31, 0};

// The palette to draw with, an offset added to every channel, and the alpha of the black mowing
// stripes that darken the even bands.
struct SURFACE
{
    const GRASS* grass;
    INT_S32 constant;
    INT_U8 stripe_alpha;
};

// First match wins; 0x4 holds by chance (one draw of the global generator).
SURFACE choose_surface(INT_U8 surface)
{
    // Built first because the 0x2 case and the chance case share it. Its palette still looks at
    // 0x8, so surface 0x2|0x8 gives GRASS_B with constant 1 and stripe alpha 19, while 0x8 alone
    // later gives GRASS_A.
    const SURFACE mown = {(surface & 0x8) ? &GRASS_B : &GRASS_A, 1, 19};
    if (surface & 0x1)
        return {&GRASS_A, 2, 18};
    if (surface & 0x2)
        return mown;
    // Only reached when 0x1 and 0x2 are clear. Each call makes a fresh draw, and build_background
    // and draw_mowing each call this function separately.
    if ((surface & 0x4) && random_below(10) > 5)
        return mown;
    if (surface & 0x8)
        return {&GRASS_A, 2, 18};
    if (surface & 0x10)
        return {&GRASS_C, 0, 20};
    if (surface & 0x20)
        return {&GRASS_D, 0, 20};
    // With no flag set, the result is GRASS_A, constant 5 and stripe alpha 15.
    return {&GRASS_A, 5, 15};
}

// The toolkit's default colour in the pixel layout (it is held red-blue exchanged).
ARGB_COLOUR default_colour_word()
{
    // Images cleared with this word, and the red of the ring mask replaced by it, hold the value
    // the rest of the file passes as "none".
    return colour_red_blue_swapped(default_colour);
}

INT_S16 s16(INT_S64 v)
{
    // Clamps instead of wrapping, because the image primitives take 16-bit coordinates. For
    // example 40000 becomes 32767 and -40000 becomes -32768.
    return (INT_S16)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The image primitives treat an invisible colour as a programming error; a
// pitch's colours come from its settings, so an invisible one draws nothing.
void frame_rect(IMAGE& img, INT_S64 x1, INT_S64 y1, INT_S64 x2, INT_S64 y2, ARGB_COLOUR c, INT_S32 w, INT_U8 sides)
{
    // Also draws nothing when the image has no pixel buffer.
    if (colour_alpha(c) != 0 && img.pixels != nullptr)
        img.draw_frame(s16(x1), s16(y1), s16(x2), s16(y2), &c, s16(w), sides);
}

void line(IMAGE& img, INT_S64 x1, INT_S64 y1, INT_S64 x2, INT_S64 y2, ARGB_COLOUR c, INT_S32 w)
{
    if (colour_alpha(c) != 0 && img.pixels != nullptr)
        img.draw_line(s16(x1), s16(y1), s16(x2), s16(y2), &c, s16(w), 1);
}

void disc(IMAGE& img, INT_S64 cx, INT_S64 cy, INT_S64 r, ARGB_COLOUR c, INT_U8 smooth)
{
    // A radius outside 1..32767 draws nothing. Small scales that truncate a radius to 0 are
    // skipped here, and the direct cast cannot wrap.
    if (r >= 1 && r <= 32767)
        img.draw_shaded(s16(cx), s16(cy), (INT_S16)r, &c, 0, 1, 1, smooth);
}

void ring(IMAGE& img, INT_S64 cx, INT_S64 cy, INT_S64 r, ARGB_COLOUR c, INT_S32 w)
{
    // Keeps the same radius rule as disc; w is passed as the stroke width.
    if (r >= 1 && r <= 32767)
        img.draw_shaded(s16(cx), s16(cy), (INT_S16)r, &c, 0, 0, s16(w), 1);
}

// The clip of an image, put back when it goes out of scope.
class CLIP_KEEPER
{
public:
    // Takes a copy of the four clip edges as they stand at construction.
    explicit CLIP_KEEPER(IMAGE& image)
        : img(image), left(image.clip_left), right(image.clip_right), top(image.clip_top), bottom(image.clip_bottom)
    {
    }
    // Writes the saved edges back on every exit from the enclosing scope.
    ~CLIP_KEEPER()
    {
        img.clip_left = left;
        img.clip_right = right;
        img.clip_top = top;
        img.clip_bottom = bottom;
    }
    // Copying is removed so that only one keeper restores a given clip.
    CLIP_KEEPER(const CLIP_KEEPER&) = delete;
    CLIP_KEEPER& operator=(const CLIP_KEEPER&) = delete;

private:
    IMAGE& img;
    INT_S16 left, right, top, bottom;
};

// A ring drawn only inside a rectangle (corners in any order).
void clipped_ring(IMAGE& img, INT_S64 cx, INT_S64 cy, INT_S64 r, ARGB_COLOUR c, INT_S32 w, INT_S64 x1, INT_S64 y1,
                  INT_S64 x2, INT_S64 y2)
{
    // Declared before the clip is narrowed, so the narrowing is undone when clipped_ring returns
    // and later drawing is not clipped.
    CLIP_KEEPER keep(img);
    img.intersect_clip(s16(x1), s16(y1), s16(x2), s16(y2));
    ring(img, cx, cy, r, c, w);
}

// The 17 mowing bands of an extent: the even ones are darkened.
void band_bounds(INT_S32 extent, INT_S32 band, INT_S32* from, INT_S32* to)
{
    // The remainder e is split so the first band gains e2 and the last gains e1. For extent 100:
    // b=5, e=15, e1=7, e2=8. Band 0 runs 0..13, band 1 runs 13..18, band 15 runs 83..88 and band
    // 16 runs 88..100. Neighbouring bands share their edge value.
    const INT_S32 b = extent / 17, e = extent % 17, e1 = e / 2, e2 = e - e1;
    if (band == 0)
    {
        *from = 0;
        *to = b + e2;
    }
    else if (band == 16)
    {
        *from = e2 + 16 * b;
        *to = e2 + 17 * b + e1;
    }
    else
    {
        *from = e2 + b * band;
        *to = e2 + b * (band + 1);
    }
}

// Font and size of numbers and labels; -1 stands for the target's.
struct TEXT_SIZE
{
    INT_S8 font;
    INT_U16 width;
    INT_S16 height;
};

TEXT_SIZE number_size(const PITCH_SETTINGS& s, const IMAGE* target)
{
    TEXT_SIZE t;
    // Each field falls back to the target's value only when the setting is -1 and a target exists.
    t.font = s.number_font == -1 && target != nullptr ? (INT_S8)target->font : s.number_font;
    t.width = s.number_width == -1 && target != nullptr ? target->char_width : (INT_U16)s.number_width;
    t.height = s.number_height == -1 && target != nullptr ? (INT_S16)target->char_height : s.number_height;
    return t;
}

INT_S32 positive_mod(INT_S32 v, INT_S32 n)
{
    // C++ % keeps the sign of v, so for v=-90 and n=360, m is -90 and the result is 270.
    const INT_S32 m = v % n;
    return m < 0 ? m + n : m;
}

}   // namespace

// ---- The pitch image -----------------------------------------------------------------------

void WM_FOOTBALL_PITCH::build_background()
{
    if (pitch_image.pixels == nullptr)
        return;
    // Seeded with 0: the same size always gives the same texture.
    RANDOM_GENERATOR generator;
    random_seed(&generator, 0);
    // With 0x4 in the surface, this choice may differ from the one draw_mowing makes.
    const SURFACE sf = choose_surface(settings.surface);
    const GRASS& g = *sf.grass;
    // k is the offset shared by all three channels. On the default surface k is 35, so red is 82
    // plus a draw over 0 to 31.
    const INT_S32 k = sf.constant + g.brightness;
    // Read once. Pixels outside the clip keep their old values.
    const IMAGE_AREA clip = pitch_image.clip_area();
    for (INT_S32 row = 0; row < pitch_image.height; row++)
    {
        ARGB_COLOUR* out = pitch_image.pixels + (INT_S64)row * pitch_image.stride;
        const bool row_in = row >= clip.top && row <= clip.bottom;
        for (INT_S32 col = 0; col < pitch_image.width; col++)
        {
            // Drawn for every pixel, written or not, so the texture does not
            // depend on the clip.
            const INT_S32 blue = random_int(&generator, 0, g.blue_range);
            const INT_S32 green = random_int(&generator, 0, g.green_range);
            const INT_S32 red = random_int(&generator, 0, g.red_range);
            if (row_in && col >= clip.left && col <= clip.right)
                out[col] = make_colour(255, (INT_U8)(k + g.red_base + red), (INT_U8)(k + g.green_base + green),
                                       (INT_U8)(k + g.blue_base + blue));
        }
    }
    // The whole image is marked dirty, even though only the clipped part was written.
    pitch_image.mark_dirty(0, 0, (INT_S16)(pitch_image.width - 1), (INT_S16)(pitch_image.height - 1));
}

void WM_FOOTBALL_PITCH::draw_mowing()
{
    // Bits 0x1 and 0x2 choose the band directions and 0x4 adds rings. Nothing is done when mowing
    // is 0.
    if (settings.mowing == 0 || pitch_image.pixels == nullptr)
        return;
    const SURFACE sf = choose_surface(settings.surface);
    // Black at the surface's stripe alpha, so each band darkens the grass under it.
    ARGB_COLOUR stripe = make_colour(sf.stripe_alpha, 0, 0, 0);
    const INT_S32 w = pitch_image.width, h = pitch_image.height;
    // The bits are swapped for a vertical pitch. As a result 0x1 always gives bands running along
    // the pitch's length and 0x2 gives bands across it.
    const bool row_bands = (settings.mowing & (vertical ? 0x2 : 0x1)) != 0;
    const bool column_bands = (settings.mowing & (vertical ? 0x1 : 0x2)) != 0;
    // Only the nine even bands, 0 to 16, are filled; the odd bands keep the plain texture.
    for (INT_S32 band = 0; band <= 16; band += 2)
    {
        INT_S32 from, to;
        if (row_bands)
        {
            band_bounds(h, band, &from, &to);
            pitch_image.fill_rect(0, s16(from), s16(w - 1), s16(to), &stripe, 1);
        }
        if (column_bands)
        {
            band_bounds(w, band, &from, &to);
            pitch_image.fill_rect(s16(from), 0, s16(to), s16(h - 1), &stripe, 1);
        }
    }
    if (settings.mowing & 0x4)
    {
        // The rings are drawn in a separate image of the same size, then recoloured and drawn onto
        // the pitch image.
        IMAGE rings;
        rings.create((INT_S16)w, (INT_S16)h);
        ARGB_COLOUR red = make_colour(255, 255, 0, 0), white = make_colour(255, 255, 255, 255);
        rings.clear(&red, 1);
        const INT_S32 m = w > h ? w : h;
        // Goes from the largest radius down, so each smaller disc paints over the centre of the
        // previous one. The alternating colours are left as rings.
        for (INT_S32 j = 17; j >= 0; j--)
        {
            // For m=340, radius is 20j-10 and the limit is 226. So j=17 to j=12 are skipped and
            // j=11 (radius 210, red) is the largest disc drawn. At j=0 the radius is -10, which
            // disc skips.
            const INT_S32 radius = m * j / 17 - m / 34;
            if (radius <= 2 * m / 3)
                disc(rings, w / 2, h / 2, radius, (j & 1) ? red : white, 0);
        }
        // Red becomes the "none" value and white becomes the stripe colour, so only the even-j
        // rings darken the pitch.
        ARGB_COLOUR none = default_colour_word();
        rings.replace_colour(&red, &none, 0);
        rings.replace_colour(&white, &stripe, 0);
        rings.draw(0, 0, &pitch_image, 0);
    }
}

void WM_FOOTBALL_PITCH::draw_markings()
{
    // field_x and field_y are set before the early return, so they follow the field even when
    // nothing can be drawn.
    const FIELD f = field();
    field_x = s16(f.x1);
    field_y = s16(f.y1);
    if (pitch_image.pixels == nullptr || drawn_width <= 0 || drawn_height <= 0)
        return;
    const FLOAT_64 s = scale();
    // Settings are in yards and s is pixels per yard, so line_thickness counts tenths of a yard.
    // Thickness 4 at s=5 gives 2 px; anything below 1 becomes 1.
    INT_S32 w = (INT_S32)(settings.line_thickness * s / 10);
    if (w < 1)
        w = 1;
    ARGB_COLOUR c = settings.line_colour;
    // Surface 0x10 takes the alternative line colour. Otherwise 0x1 keeps the RGB and cuts the
    // alpha to two thirds, so 255 becomes 170.
    if (settings.surface & 0x10)
        c = settings.alt_line_colour;
    else if (settings.surface & 0x1)
        c = (c & 0x00FFFFFF) | (ARGB_COLOUR)(colour_alpha(c) * 2 / 3) << 24;
    // Converts yards to pixels, truncating toward zero.
    auto d = [s](FLOAT_64 yards) { return (INT_S32)(yards * s); };
    IMAGE& img = pitch_image;

    frame_rect(img, f.x1, f.y1, f.x2, f.y2, c, w, 15);
    const bool small = settings.small_pitch != 0;
    // The halfway line is drawn on a full pitch, or on a small pitch only when small_halfway is
    // set.
    if (!small || settings.small_halfway)
    {
        if (vertical)
            line(img, f.x1, f.cy, f.x2, f.cy, c, w);
        else
            line(img, f.cx, f.y1, f.cx, f.y2, c, w);
    }
    disc(img, f.cx, f.cy, w, c, 1);
    // With an even line width, a second spot one pixel back along the pitch's length widens the
    // centre spot by one pixel.
    if (w % 2 == 0)
        disc(img, vertical ? f.cx : f.cx - 1, vertical ? f.cy - 1 : f.cy, w, c, 1);
    // The centre circle has a radius of 10 yards on a full pitch and 5 on a small pitch with a
    // halfway line.
    if (!small)
        ring(img, f.cx, f.cy, d(10), c, w);
    else if (settings.small_halfway)
        ring(img, f.cx, f.cy, d(5), c, w);
    if (thirds)
        for (INT_S32 t = 1; t <= 2; t++)
        {
            if (vertical)
            {
                // Splits the field length in three. A field from 0 to 300 gets lines at 100 and
                // 200, one pixel wide, in thirds_colour.
                const INT_S32 ty = f.y1 + (f.y2 - f.y1) * t / 3;
                line(img, f.x1, ty, f.x2, ty, settings.thirds_colour, 1);
            }
            else
            {
                const INT_S32 tx = f.x1 + (f.x2 - f.x1) * t / 3;
                line(img, tx, f.y1, tx, f.y2, settings.thirds_colour, 1);
            }
        }
    // Both ends share the width and colour worked out above.
    draw_end(f, false, w, &c);
    draw_end(f, true, w, &c);
}

void WM_FOOTBALL_PITCH::draw_end(const FIELD& f, bool far_end, INT_S32 w, ARGB_COLOUR* colour)
{
    const FLOAT_64 s = scale();
    auto d = [s](FLOAT_64 yards) { return (INT_S32)(yards * s); };
    IMAGE& img = pitch_image;
    const ARGB_COLOUR c = *colour;
    // Negating the offsets makes the far end measure inward from x2 or y2, just as the near end
    // measures inward from x1 or y1.
    const INT_S32 sign = far_end ? -1 : 1;
    const INT_S32 last_x = img.width - 1, last_y = img.height - 1;
    const bool small = settings.small_pitch != 0;
    // Integer half of the goal width, so 7 becomes 3; it is then scaled by s on each side of the
    // centre.
    const INT_S32 g = settings.goal_width / 2;

    if (!vertical)
    {
        const INT_S32 gx = far_end ? f.x2 : f.x1;
        // The side masks differ by end, mirroring which edges of the goal area and penalty area
        // frames are drawn.
        const INT_U8 sides = far_end ? 0xD : 0xE;
        if (!small)
        {
            // Goal area: 6 yards deep and 20 wide. Both of its y edges are shifted by half a line
            // width.
            frame_rect(img, gx, (INT_S32)(f.cy - 10 * s + w / 2), gx + sign * d(6), (INT_S32)(f.cy + 10 * s + w / 2),
                       c, w, sides);
            // Penalty area: 18 yards deep and 44 wide.
            frame_rect(img, gx, f.cy - d(22), gx + sign * d(18), f.cy + d(22), c, w, sides);
            const INT_S32 spot = gx + sign * d(12);
            disc(img, spot, f.cy, w, c, 1);
            // A 10-yard ring about the penalty spot, clipped to the strip from the area's edge to
            // the halfway line, so only the arc outside the area shows. At s=4 the spot is 48 px
            // in, the edge is 72 and the ring reaches 88, giving an arc 16 px deep.
            clipped_ring(img, spot, f.cy, d(10), c, w, gx + sign * d(18), 0, f.cx, last_y);
        }
        else
        {
            disc(img, gx + sign * d(8), f.cy, w, c, 1);
            // A small pitch has a spot at 8 yards and an arc from settings.arc_radius about the
            // goal line's centre, clipped to this end's half.
            clipped_ring(img, gx, f.cy, d(settings.arc_radius), c, w, gx, 0, f.cx, last_y);
        }
        // Corner arcs one yard in radius, each clipped to the quarter that lies inside the field.
        clipped_ring(img, gx, f.y1, (INT_S32)s, c, w, gx, f.y1, f.cx, last_y);
        clipped_ring(img, gx, f.y2, (INT_S32)s, c, w, gx, 0, f.cx, f.y2);
        if (settings.goal_depth != 0)
        {
            ARGB_COLOUR fill = c;
            // The goal is filled behind the goal line, goal_depth yards deep, starting one pixel
            // outside the line.
            const INT_S64 back = (INT_S64)(gx - sign * settings.goal_depth * s);
            img.fill_rect(s16(gx - sign), s16((INT_S64)(f.cy - g * s)), s16(back), s16((INT_S64)(f.cy + g * s)), &fill,
                          1);
        }
        return;
    }

    // The vertical layout mirrors the horizontal one with x and y swapped.
    const INT_S32 gy = far_end ? f.y2 : f.y1;
    const INT_U8 sides = far_end ? 0x7 : 0xB;
    if (!small)
    {
        frame_rect(img, f.cx - d(10), gy, f.cx + d(10), gy + sign * d(6), c, w, sides);
        frame_rect(img, f.cx - d(22), gy, f.cx + d(22), gy + sign * d(18), c, w, sides);
        const INT_S32 spot = gy + sign * d(12);
        disc(img, f.cx, spot, w, c, 1);
        clipped_ring(img, f.cx, spot, d(10), c, w, 0, gy + sign * d(18), last_x, f.cy);
    }
    else
    {
        disc(img, f.cx, gy + sign * d(8), w, c, 1);
        clipped_ring(img, f.cx, gy, d(settings.arc_radius), c, w, 0, gy, last_x, f.cy);
    }
    clipped_ring(img, f.x1, gy, (INT_S32)s, c, w, f.x1, gy, last_x, f.cy);
    clipped_ring(img, f.x2, gy, (INT_S32)s, c, w, 0, gy, f.x2, f.cy);
    if (settings.goal_depth != 0)
    {
        ARGB_COLOUR fill = c;
        img.fill_rect(s16((INT_S64)(f.cx - g * s)), s16(gy - sign), s16((INT_S64)(f.cx + g * s)),
                      s16((INT_S64)(gy - sign * settings.goal_depth * s)), &fill, 1);
    }
}

void WM_FOOTBALL_PITCH::build_marker_images()
{
    // Each marker image is r wide and 2r high. Only the top r by r square is drawn into and used.
    const INT_S32 r = settings.marker_size;
    ARGB_COLOUR none = default_colour_word();
    for (INT_S32 k = 0; k < 4; k++)
    {
        IMAGE& m = marker_images[k];
        // 2*r is worked out in 64 bits and then clamped, so a large marker_size cannot overflow.
        m.create(s16(r), s16(2 * (INT_S64)r));
        if (m.pixels == nullptr)
            continue;
        m.clear(&none, 1);
        // For r=20, the disc is centred at (10,10) with radius 9, and a ring two pixels wide is
        // drawn over its edge.
        disc(m, r / 2, r / 2, r / 2 - 1, settings.colour_sets[k][PITCH_FILL], 1);
        ring(m, r / 2, r / 2, r / 2 - 1, settings.colour_sets[k][PITCH_OUTLINE], 2);
    }
    // One frame, so paint_side always picks frame 0 whatever a player's angle.
    marker_frames = 1;
}

void WM_FOOTBALL_PITCH::build_ball_images()
{
    // The previous images are released before the single new image replaces them.
    destroy_ball_images();
    ball_frames = 1;
    ball_images = new IMAGE[1];
    ball_image_count = 1;
    const INT_S32 b = settings.ball_size;
    IMAGE& ball = ball_images[0];
    ball.create(s16(b), s16(b));
    if (ball.pixels == nullptr)
        return;
    ARGB_COLOUR none = default_colour_word();
    ball.clear(&none, 1);
    disc(ball, b / 2, b / 2, b / 2 - 1, settings.ball_colour, 1);
}

// ---- Icons -------------------------------------------------------------------------------------

void WM_FOOTBALL_PITCH::make_ball_icon(IMAGE* image)
{
    if (image == nullptr || ball_images == nullptr || ball_image_count < 1)
        return;
    // The icon is one square frame of the first ball image, taken from its left edge.
    const INT_S32 f = ball_images[0].width / safe_ball_frames();
    image->create(s16(f), s16(f));
    image->copy_from(&ball_images[0], 0, 0, 0, 0, s16(f), s16(f), 1);
}

void WM_FOOTBALL_PITCH::make_marker_icon(INT_S32 set, IMAGE* image, INT_S32 index)
{
    // An index of -1 gives a marker without a number. Otherwise the number shown is index+1, which
    // must come from a valid player slot.
    if (image == nullptr || set < 0 || set > 3 || index < -1 || index >= players_per_side)
        return;
    const IMAGE& m = marker_images[set];
    const INT_S32 f = m.width / safe_marker_frames();
    image->create(s16(f), s16(f));
    image->copy_from(&m, 0, 0, 0, 0, s16(f), s16(f), 1);
    if (index < 0 || image->pixels == nullptr)
        return;
    char text[10];
    std::snprintf(text, sizeof text, "%hd", (short)(index + 1));
    const TEXT_SIZE t = number_size(settings, drawing_target);
    const ARGB_COLOUR none = default_colour_word();
    // The number is drawn over the whole icon square in the set's secondary colour, with "none"
    // passed for the other two colours.
    draw_text_in_box(image, 0, 0, s16(f - 1), s16(f - 1), &settings.colour_sets[set][PITCH_SECONDARY], &none, &none,
                     t.font, t.width, t.height, text, 0);
}

// ---- Painting ----------------------------------------------------------------------------------

void WM_FOOTBALL_PITCH::paint()
{
    // Paint order sets the layering: side 1's markers cover side 0's, and the ball covers both.
    IMAGE* target = drawing_target;
    if (target == nullptr || target->pixels == nullptr)
        return;
    pitch_image.draw(x, y, target, 1);
    paint_side(0, target);
    paint_side(1, target);
    paint_ball(target);
}

void WM_FOOTBALL_PITCH::paint_side(INT_S32 side, IMAGE* target)
{
    if (players[side] == nullptr)
        return;
    const INT_S32 r = settings.marker_size, half = r / 2;
    if (r < 1)
        return;
    const INT_S32 frames = safe_marker_frames();
    const TEXT_SIZE text_size = number_size(settings, target);
    const ARGB_COLOUR none = default_colour_word();
    // The bounds start inverted, so the first counted marker sets them all. A max_x still below 0
    // afterwards means no marker was counted.
    INT_S32 min_x = 32767, min_y = 32767, max_x = -1, max_y = -1;
    for (INT_S32 i = 0; i < players_per_side; i++)
    {
        const PITCH_PLAYER& p = players[side][i];
        if (p.x == PITCH_OFF || p.y == PITCH_OFF)
            continue;
        // Player positions are relative to the widget origin (x, y), and the marker is centred on
        // them.
        const INT_S32 px = p.x + x, py = p.y + y;
        const INT_S32 left = px - half, top = py - half;
        // Alternate players use colour sets 2 and 3, and marker images 2 and 3.
        const INT_S32 set = p.alternate ? side + 2 : side;
        const bool translucent = p.alpha != 255;
        // Before drawing, the background under the marker is saved. After the marker, number and
        // line, it is drawn back with alpha 255-p.alpha; for p.alpha 64 that alpha is 191.
        if (translucent)
        {
            scratch.create(s16(r), s16(r));
            scratch.grab(s16(left), s16(top), target, 1);
        }
        // Maps the angle to a frame. With 8 frames, an angle of -45 becomes 315 and gives frame 7.
        const INT_S32 frame = positive_mod(p.angle, 360) * frames / 360;
        // Frames sit side by side in the image, so frame n starts at x = n*r.
        marker_images[set].draw_part(s16(left), s16(top), s16((INT_S64)frame * r), 0, s16(r), s16(r), target, 0);
        if (p.number != -1)
        {
            char text[8];
            std::snprintf(text, sizeof text, "%hd", p.number);
            draw_text_in_box(target, s16(left), s16(top), s16(px + half - 1), s16(py + half - 1),
                             &settings.colour_sets[set][PITCH_SECONDARY], &none, &none, text_size.font,
                             text_size.width, text_size.height, text, 0);
        }
        if (settings.flags & PITCH_FACING_LINES)
        {
            // Degrees to radians. The sine is negated because screen y grows downward, so 90
            // degrees points up; the line is half a marker long.
            const FLOAT_64 a = p.angle * M_PI / 180.0;
            // The facing line takes its colour from the side's own set, even for alternate
            // players.
            line(*target, px, py, px + (INT_S32)(std::cos(a) * half), py + (INT_S32)(-std::sin(a) * half),
                 settings.colour_sets[side][PITCH_SECONDARY], 2);
        }
        if (translucent)
        {
            scratch.set_alpha((INT_U8)(255 - p.alpha), 0, 0);
            scratch.draw(s16(left), s16(top), target, 0);
        }
        // Alternate players never enlarge the side's box.
        if (!p.alternate)
        {
            min_x = left < min_x ? left : min_x;
            min_y = top < min_y ? top : min_y;
            max_x = px + half > max_x ? px + half : max_x;
            max_y = py + half > max_y ? py + half : max_y;
        }
    }

    const INT_U16 box = side == 0 ? PITCH_SIDE0_BOX : PITCH_SIDE1_BOX;
    // A side without counted markers on the pitch shows no box.
    if (!(settings.flags & box) || max_x < 0)
        return;
    const ARGB_COLOUR fill = settings.colour_sets[side][PITCH_FILL];
    // A one-pixel outline in the side's fill colour around the counted markers.
    frame_rect(*target, min_x, min_y, max_x, max_y, fill, 1, 15);
    const FLOAT_64 s = scale();
    // The labels need their flag and a positive scale, since they divide by s.
    if (!(settings.flags & PITCH_BOX_LABELS) || s <= 0)
        return;
    const INT_S32 ew = max_x - min_x, eh = max_y - min_y, th = text_size.height;
    char text[64];
    // Pixel extent back to yards, with one decimal. 220 px at s=4 prints "Width: 55.0".
    std::snprintf(text, sizeof text, "Width: %2.1lf", ew / s);
    INT_S32 t = text_width(target, (INT_U8)text_size.font, text_size.width, (INT_U16)th, text, 0xFFFFFFFF, 0);
    // Centred over the box's top edge, padded by 2 px on each side.
    const INT_S32 tx = min_x + (ew - t) / 2;
    draw_text_in_box(target, s16(tx - 2), s16(min_y), s16(tx + t + 2), s16(min_y + 4 + th), &fill,
                     &settings.label_colour, &none, text_size.font, text_size.width, (INT_S16)th, text, 0);
    std::snprintf(text, sizeof text, "Height: %2.1lf", eh / s);
    t = text_width(target, (INT_U8)text_size.font, text_size.width, (INT_U16)th, text, 0xFFFFFFFF, 0);
    // The height label sits at the box's left edge, vertically centred.
    const INT_S32 ty = min_y + (eh - th) / 2;
    draw_text_in_box(target, s16(min_x), s16(ty - 2), s16(min_x + 4 + t), s16(ty + th + 2), &fill,
                     &settings.label_colour, &none, text_size.font, text_size.width, (INT_S16)th, text, 0);
}

void WM_FOOTBALL_PITCH::paint_ball(IMAGE* target)
{
    if (ball_x == PITCH_OFF || ball_y == PITCH_OFF || ball_images == nullptr || ball_image_count < 1)
        return;
    const INT_S32 bx = ball_x + x, by = ball_y + y, bs = settings.ball_size;
    const bool translucent = ball_alpha != 255;
    if (translucent && bs > 0)
    {
        scratch.create(s16(bs), s16(bs));
        scratch.grab(s16(bx - bs / 2), s16(by - bs / 2), target, 1);
    }
    // The height is clamped to 0..range. With 4 images and a range of 100, a height of 60 gives
    // image 2, and a height of 100 gives 4, which is capped to 3.
    const INT_S32 range = safe_height_range();
    INT_S32 h = ball_z < range ? ball_z : range;
    if (h < 0)
        h = 0;
    INT_S32 i = ball_image_count * h / range;
    if (i > ball_image_count - 1)
        i = ball_image_count - 1;
    // The shadow offset grows with height, and the shadow's strength fades with the ball's alpha.
    const INT_S32 d = settings.shadow_range * h / range;
    const INT_S32 q = settings.shadow_strength * ball_alpha / 255;
    const IMAGE& ball = ball_images[i];
    const INT_S32 frames = safe_ball_frames();
    const INT_S32 f = ball.width / frames;
    // A shadow is drawn only when the offset exceeds a sixth of the frame width, its strength is
    // non-zero and its radius is at least 1. For f=18 that means an offset above 3 and a radius of
    // 7.
    if (f / 6 < d && q != 0 && f / 2 * 5 / 6 >= 1)
    {
        // Centred on the ball moved by the offset: the square redrawn for
        // the shadow is that of the ball moved by the same offset.
        ARGB_COLOUR black = make_colour(255, 0, 0, 0);
        target->draw_shaded(s16(bx + d), s16(by + d), s16(f / 2 * 5 / 6), &black, s16(q), 2, 1, 1);
    }
    const INT_S32 travelled = vertical ? by : bx;
    // The frame follows the distance along the pitch's length, counting down. With 8 frames, a
    // roll step of 5 and bx=43: 43/5 = 8, 8 mod 8 = 0, giving frame 7.
    const INT_S32 frame = frames - 1 - positive_mod(travelled / safe_roll_step(), frames);
    ball_images[i].draw_part(s16(bx - f / 2), s16(by - f / 2), s16((INT_S64)frame * f), 0, s16(f), s16(f), target, 0);
    if (translucent && bs > 0)
    {
        scratch.set_alpha((INT_U8)(255 - ball_alpha), 0, 0);
        scratch.draw(s16(bx - bs / 2), s16(by - bs / 2), target, 0);
    }
}
