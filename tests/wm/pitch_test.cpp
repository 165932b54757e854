// The football pitch headless: geometry and mapping, markers and ball with
// their glides on the ms-clock seam, and the pixels of the pitch image and of
// painted markers and balls in a small back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "wm/pitch.h"
#include "wm_fixture.h"

using namespace wm_test;

namespace
{

constexpr ARGB_COLOUR MAGENTA = 0xFFFF00FF;

class PitchTest : public WM_TEST
{
protected:
    void SetUp() override
    {
        WM_TEST::SetUp();
        // The 440 x 320 buffer holds the largest widget any test makes (440 x 300), so pixel reads
        // of painted markers stay inside it.
        back_buffer.create(440, 320);
        drawing_target = &back_buffer;
        // Each test starts from a black buffer, so counting a probe colour over the whole buffer
        // starts from zero.
        blacken();
        // Settings are reset for every test and must be edited before make(). A later edit to this
        // copy reaches the widget only through a new init, as the zero-divisor test shows by
        // editing pitch.settings too.
        settings = pitch_default_settings();
    }

    // A widget of w x h at (x0, y0) with the fixture's settings.
    WM_FOOTBALL_PITCH& make(INT_S16 w, INT_S16 h, INT_S16 players = 11, INT_S16 x0 = 0, INT_S16 y0 = 0)
    {
        // init takes inclusive corners: w = 400 at x0 = 20 spans columns 20 to 419.
        pitch.init(x0, y0, (INT_S16)(x0 + w - 1), (INT_S16)(y0 + h - 1), &settings, 0, players);
        return pitch;
    }

    // A frame's update at a clock time.
    void update_at(INT_U32 ms)
    {
        // Glides read the clock only in update(), so the clock is set first and each frame is one
        // call.
        clock_now = ms;
        pitch.update(false);
    }

    static ARGB_COLOUR at(const IMAGE& image, INT_S32 px, INT_S32 py)
    {
        // Row-major read through the stride with no bounds check; callers keep px and py inside
        // the image.
        return image.pixels[py * image.stride + px];
    }

    PITCH_SETTINGS settings{};
    WM_FOOTBALL_PITCH pitch;
};

}   // namespace

// ---- Geometry and mapping ---------------------------------------------------------------------

TEST_F(PitchTest, DrawnAreaAndOrientationFollowTheWidget)
{
    // Defaults give 120 x 80 yards with margins. The scale is the smaller fit and the long side
    // follows the wider widget axis. For example, 400 x 300 gives min(400/120, 300/80) = 3.33 and
    // a 400 x 266 area. Forced vertical on 400 x 300 gives min(400/80, 300/120) = 2.5, so 200 x
    // 300.
    const struct
    {
        INT_S16 w, h;
        INT_U16 flags;
        INT_U8 vertical;
        INT_S16 drawn_w, drawn_h;
    } table[] = {
        {400, 300, 0, 0, 400, 266},                  // along 120, across 80
        {300, 400, 0, 1, 266, 400},                  // along 80, across 120: height-bound
        {400, 300, PITCH_VERTICAL, 1, 200, 300},     // forced: along 80, across 120
        {300, 400, PITCH_HORIZONTAL, 0, 300, 200},
        {120, 120, 0, 0, 120, 80},                   // square: not narrower, horizontal
    };
    for (const auto& t : table)
    {
        SCOPED_TRACE(testing::Message() << t.w << "x" << t.h << " flags " << t.flags);
        settings.flags = t.flags;
        make(t.w, t.h);
        EXPECT_EQ(pitch.vertical, t.vertical);
        EXPECT_EQ(pitch.drawn_width, t.drawn_w);
        EXPECT_EQ(pitch.drawn_height, t.drawn_h);
        // The pitch image always covers the whole widget, whatever part of it the field takes.
        EXPECT_EQ(pitch.pitch_image.width, t.w);
        EXPECT_EQ(pitch.pitch_image.height, t.h);
    }
}

TEST_F(PitchTest, PitchWithoutExtentHasNoDrawnArea)
{
    // Every row leaves no positive extent: for the last, 110 + 2 * (-60) = -10 yards along. The
    // setters and paint after it only have to return with nothing drawn.
    const struct
    {
        INT_S16 length, width, margin;
    } table[] = {{0, 0, 0}, {-10, 70, 5}, {110, -20, 5}, {110, 70, -60}};
    for (const auto& t : table)
    {
        settings.length = t.length;
        settings.width = t.width;
        settings.margin = t.margin;
        make(200, 150);
        EXPECT_EQ(pitch.drawn_width, 0);
        EXPECT_EQ(pitch.drawn_height, 0);
        pitch.set_player(0, 0, 0, 0, 0, 0, 0);
        pitch.set_ball(0, 0, 0, 0);
        pitch.paint();
    }
}

TEST_F(PitchTest, NamedPointsOfTheMarkings)
{
    // Points 1 and 2 are the field's top-left and bottom-right corners; point 3 is their midpoint,
    // rounding half up.
    make(400, 300);   // s = 400 / 120
    const FLOAT_64 s = pitch.scale();
    ASSERT_NEAR(s, 3.333, 0.001);
    INT_S16 x1, y1, x2, y2, cx, cy, px, py;
    pitch.get_point(1, &x1, &y1);
    pitch.get_point(2, &x2, &y2);
    pitch.get_point(3, &cx, &cy);
    EXPECT_EQ(x1, pitch.field_x);
    EXPECT_EQ(y1, pitch.field_y);
    EXPECT_EQ(x1, (INT_S16)(5 * s));   // no horizontal room left: ox 0
    EXPECT_EQ(cx, x1 + (x2 - x1 + 1) / 2);
    EXPECT_EQ(cy, y1 + (y2 - y1 + 1) / 2);

    // Points 4 to 8 are measured from the near goal line and 9 to 13 mirror them from the far one.
    // Point 4 is 22 yards from the centre row and point 8 is 12 yards in, as the vertical checks
    // below spell out.
    const struct
    {
        INT_S32 which;
        INT_S32 dx, dy;   // trunc(yards * s) from the reference; s is single precision
        bool far_end;
    } table[] = {{4, 0, -73, false}, {5, 59, 73, false}, {6, 0, -33, false}, {7, 19, 33, false},
                 {8, 39, 0, false},  {9, -59, -73, true}, {10, 0, 73, true}, {11, -19, -33, true},
                 {12, 0, 33, true},  {13, -39, 0, true}};
    for (const auto& t : table)
    {
        pitch.get_point(t.which, &px, &py);
        EXPECT_EQ(px, (t.far_end ? x2 : x1) + t.dx) << t.which;
        EXPECT_EQ(py, cy + t.dy) << t.which;
    }
    // Indexes outside 1 to 13 write zero to both outputs, not -1.
    for (INT_S32 which : {0, 14, -1})
    {
        pitch.get_point(which, &px, &py);
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
    }

    // Vertical: the same points with the axes exchanged.
    make(300, 400);
    pitch.get_point(1, &x1, &y1);
    pitch.get_point(3, &cx, &cy);
    pitch.get_point(8, &px, &py);
    EXPECT_EQ(px, cx);
    EXPECT_EQ(py, y1 + (INT_S32)(12 * pitch.scale()));
    pitch.get_point(4, &px, &py);
    EXPECT_EQ(px, cx - (INT_S32)(22 * pitch.scale()));
    EXPECT_EQ(py, y1);
}

TEST_F(PitchTest, PitchCoordinatesMapToWidgetPixels)
{
    // Input is in tenths of a yard: 550, 350 is the centre spot of a 110 x 70 field, and the
    // output is widget-relative.
    make(400, 300);
    const FLOAT_64 s = pitch.scale();
    INT_S16 px, py;
    pitch.pitch_to_widget(0, 0, &px, &py);
    EXPECT_EQ(px, pitch.field_x);
    EXPECT_EQ(py, pitch.field_y);
    pitch.pitch_to_widget(550, 350, &px, &py);
    EXPECT_EQ(px, (INT_S16)(550 * s / 10) + pitch.field_x);
    EXPECT_EQ(py, (INT_S16)(350 * s / 10) + pitch.field_y);

    make(300, 400);   // vertical: x runs up from the bottom goal line
    const FLOAT_64 v = pitch.scale();
    pitch.pitch_to_widget(100, 200, &px, &py);
    EXPECT_EQ(px, (INT_S16)(200 * v / 10) + pitch.field_x);
    // 1100 is the field length in tenths. So x = 100 lands 1000 tenths below the top goal line,
    // and the near goal line is at the bottom.
    EXPECT_EQ(py, (INT_S16)((1100 - 100) * v / 10) + pitch.field_y);
}

// ---- Players ---------------------------------------------------------------------------------

TEST_F(PitchTest, AnglesAreStoredForDrawing)
{
    // The table expects angles above 359 to be held at 359 and negatives to wrap by 360.
    // Horizontal pitches then add 90 and wrap. For example, 300 + 90 = 390 becomes 30; 400 held at
    // 359 gives 449, so 89; -90 wraps to 270, and 270 + 90 becomes 0.
    const struct
    {
        INT_U16 flags;
        INT_S32 angle, stored;
    } table[] = {
        {PITCH_HORIZONTAL, 300, 30}, {PITCH_HORIZONTAL, 400, 89}, {PITCH_HORIZONTAL, 0, 90},
        {PITCH_HORIZONTAL, 270, 0},  {PITCH_HORIZONTAL, -90, 0},  {PITCH_VERTICAL, 300, 300},
        {PITCH_VERTICAL, 400, 359},  {PITCH_VERTICAL, -90, 270},  {PITCH_VERTICAL, -720, 0},
    };
    for (const auto& t : table)
    {
        settings.flags = t.flags;
        make(400, 300);
        pitch.set_player(0, 3, 500, 300, t.angle, 0, 0);
        EXPECT_EQ(pitch.players[0][3].angle, t.stored) << t.angle;
    }
}

TEST_F(PitchTest, PlacesOffThePitchTakeTheMarkerOff)
{
    settings.goal_depth = 2;
    settings.margin = 5;
    make(400, 300);
    // The on range is the field plus goal depth and margin, 7 yards, on every side. For x that is
    // -70 to 10 * (7 + 110) - 1 = 1169 tenths, and for y -70 to 769.
    const INT_S32 lo = -10 * (2 + 5);
    const struct
    {
        INT_S32 x, y;
        bool on;
    } table[] = {{lo, lo, true},       {lo - 1, 0, false},   {0, lo - 1, false},
                 {10 * (7 + 110) - 1, 10 * (7 + 70) - 1, true},
                 {10 * (7 + 110), 0, false}, {0, 10 * (7 + 70), false}};
    for (const auto& t : table)
    {
        // The marker is first put on the pitch, so a -1 read after the second call comes from that
        // call alone.
        pitch.set_player(1, 0, 500, 350, 0, 0, 0);
        pitch.set_player(1, 0, t.x, t.y, 0, 0, 0);
        INT_S16 sx, sy;
        pitch.get_player_position(1, 0, &sx, &sy, false);
        EXPECT_EQ(sx != -1 && sy != -1, t.on) << t.x << "," << t.y;
    }

    // Out-of-range sides and indexes change nothing and read -1.
    INT_S16 sx = 5, sy = 5;
    pitch.set_player(2, 0, 0, 0, 0, 0, 0);
    pitch.set_player(0, 11, 0, 0, 0, 0, 0);
    pitch.set_player(0, -1, 0, 0, 0, 0, 0);
    pitch.get_player_position(0, 11, &sx, &sy, false);
    EXPECT_EQ(sx, -1);
    EXPECT_EQ(sy, -1);
    EXPECT_EQ(pitch.get_player_alpha(2, 0), -1);
    EXPECT_EQ(pitch.get_player_alpha(0, 0), 255);
    // The unlisted calls left defaults untouched: alpha reads 255 and the last of 11 markers is
    // numbered 11.
    EXPECT_EQ(pitch.players[0][10].number, 11);
}

TEST_F(PitchTest, MarkersGlideOverTheirDuration)
{
    make(400, 300, 11, 20, 10);
    // This first update stamps the frame time that the glide set just below starts from.
    clock_now = 1000;
    pitch.update(false);   // the frame time
    pitch.set_player(0, 0, 0, 0, 0, 0, 0);
    INT_S16 x0, y0, x1, y1, px, py;
    pitch.get_player_position(0, 0, &x0, &y0, false);
    // The alternate flag 1 and the 1000 ms duration are stored now, but the marker only moves when
    // update runs.
    pitch.set_player(0, 0, 1000, 600, 0, 1, 1000);
    pitch.get_player_position(0, 0, &px, &py, false);
    EXPECT_EQ(px, x0) << "stays until update moves it";
    // With true the read gives the glide's target in screen pixels, the widget origin (20, 10)
    // added to the widget mapping.
    pitch.get_player_position(0, 0, &x1, &y1, true);
    pitch.pitch_to_widget(1000, 600, &px, &py);
    EXPECT_EQ(x1, px + 20) << "the target, on the screen";
    EXPECT_EQ(y1, py + 10);

    // 250 of 1000 ms gone gives a quarter of the way, with integer division on the pixel distance.
    update_at(1250);
    pitch.get_player_position(0, 0, &px, &py, false);
    EXPECT_EQ(px, x0 + (x1 - x0) / 4);
    EXPECT_EQ(py, y0 + (y1 - y0) / 4);
    EXPECT_EQ(pitch.players[0][0].alternate, 1);
    update_at(2000);
    pitch.get_player_position(0, 0, &px, &py, false);
    EXPECT_EQ(px, x1);
    EXPECT_EQ(py, y1);
    // Reaching the duration snaps to the target and clears the duration to mark the glide ended.
    EXPECT_EQ(pitch.players[0][0].duration, 0u) << "ended";

    // A long glide: the product of distance and time passes 32 bits.
    pitch.set_player(0, 0, 0, 0, 0, 0, 0);
    pitch.set_player(0, 0, 1100, 700, 0, 0, 40000000);
    const PITCH_PLAYER& p = pitch.players[0][0];
    const INT_S16 start = p.start_x, target = p.target_x;
    ASSERT_GT(target - start, 300);
    // The frame time is still 2000, so 30,000,000 of 40,000,000 ms are gone. More than 300 pixels
    // times 30,000,000 exceeds 4,294,967,295, so the mix must not be done in 32 bits to reach
    // three quarters.
    update_at(2000 + 30000000);
    EXPECT_EQ(p.x, start + (target - start) * 3 / 4);

    // A place without duration ends a glide at once.
    pitch.set_player(0, 0, 500, 300, 0, 0, 0);
    EXPECT_EQ(pitch.players[0][0].duration, 0u);
}

TEST_F(PitchTest, DirtyRectanglesCoverOnlyChangedSquares)
{
    make(400, 300);
    pitch.set_player(0, 0, 500, 300, 0, 0, 0);
    // Reset so only the calls under test add rectangles.
    dirty_list.count = 0;
    pitch.set_player_alpha(0, 0, 255);
    EXPECT_EQ(dirty_list.count, 0) << "unchanged alpha";
    pitch.set_player_alpha(0, 0, 128);
    ASSERT_EQ(dirty_list.count, 1);
    const DIRTY_RECT r = dirty_list.rects[0];
    const PITCH_PLAYER& p = pitch.players[0][0];
    // Markers are 12 pixels square, centred on (x, y). The rectangle starts one pixel left of and
    // above the square and ends at its right and bottom edges. A marker at x = 100 dirties columns
    // 93 to 106.
    EXPECT_EQ(r.left, p.x - 6 - 1);
    EXPECT_EQ(r.top, p.y - 6 - 1);
    EXPECT_EQ(r.right, p.x - 6 + 12);
    EXPECT_EQ(r.bottom, p.y - 6 + 12);
    dirty_list.count = 0;
    pitch.set_player(0, 0, 500, 300, 0, 0, 0);
    EXPECT_EQ(dirty_list.count, 0) << "same place and angle";
}

// ---- Ball --------------------------------------------------------------------------------------

TEST_F(PitchTest, BallPlacesHeightsAndGlides)
{
    make(400, 300, 11, 20, 10);
    const FLOAT_64 s = pitch.scale();
    INT_S16 bx, by;
    pitch.get_ball_position(&bx, &by, false);
    EXPECT_EQ(bx, -1) << "not on the pitch before the first set_ball";
    pitch.set_ball(550, 350, 30, 0);
    // Heights are tenths of a yard scaled like positions: 30 * 3.33 / 10 = 9.99, truncated to 9
    // pixels.
    EXPECT_EQ(pitch.ball_z, (INT_S16)(30 * s / 10));
    pitch.set_ball(550, 350, 90, 0);
    EXPECT_EQ(pitch.ball_z, (INT_S16)(30 * s / 10)) << "same place: the height stays too";

    clock_now = 500;
    pitch.update(false);
    // Glide to x 1000, height 0, over 400 ms from the frame time of 500.
    pitch.set_ball(1000, 350, 0, 400);
    INT_S16 tx, ty, wx, wy;
    pitch.get_ball_position(&tx, &ty, true);
    pitch.pitch_to_widget(1000, 350, &wx, &wy);
    EXPECT_EQ(tx, wx + 20);
    EXPECT_EQ(ty, wy + 10);
    update_at(700);
    const INT_S16 z0 = (INT_S16)(30 * s / 10);
    // 200 of 400 ms gone: 9 - 9/2 = 5 pixels.
    EXPECT_EQ(pitch.ball_z, z0 - z0 / 2) << "the height glides too";
    update_at(900);
    pitch.get_ball_position(&bx, &by, false);
    EXPECT_EQ(bx, tx);
    EXPECT_EQ(pitch.ball_z, 0);

    const struct
    {
        INT_S32 x, y;
        bool on;
    } table[] = {{-20, 0, true}, {-21, 0, false}, {1119, 749, true}, {1120, 0, false}, {0, -50, true}, {0, -51, false},
                 {0, 750, false}};
    for (const auto& t : table)
    {
        // Start from a place on the pitch, so a -1 read comes from the row's place alone.
        pitch.set_ball(500, 300, 0, 0);
        pitch.set_ball(t.x, t.y, 0, 0);
        pitch.get_ball_position(&bx, &by, false);
        EXPECT_EQ(bx != -1, t.on) << t.x << "," << t.y;
    }
}

// ---- Drawing -------------------------------------------------------------------------------------

TEST_F(PitchTest, PlainGrassIsOneTableAndRepeatable)
{
    settings.mowing = 0;
    make(60, 40);
    pitch.build_background();
    // A second widget built apart from the first must give the same pixels, so the grass variation
    // is repeatable, not random per build.
    WM_FOOTBALL_PITCH other;
    other.init(0, 0, 59, 39, &settings, 0, 0);
    other.build_background();
    for (INT_S32 py = 0; py < 40; py++)
        for (INT_S32 px = 0; px < 60; px++)
        {
            const ARGB_COLOUR c = at(pitch.pitch_image, px, py);
            // Unmown grass stays opaque, with red and green inside narrow bands and blue fixed at
            // 68.
            ASSERT_EQ(colour_alpha(c), 255);
            ASSERT_GE(colour_red(c), 82);
            ASSERT_LE(colour_red(c), 112);
            ASSERT_GE(colour_green(c), 119);
            ASSERT_LE(colour_green(c), 142);
            ASSERT_EQ(colour_blue(c), 68);
            ASSERT_EQ(c, at(other.pitch_image, px, py));
        }
}

TEST_F(PitchTest, MowingBandsDarkenEveryOtherSeventeenth)
{
    // Invisible lines: the image is grass and mowing only.
    settings.line_colour = 0;
    settings.goal_depth = 0;
    settings.flags = PITCH_HORIZONTAL;
    settings.mowing = 0x1;
    // No markers, and lines in colour 0 which draw nothing visible, so any pixel that differs from
    // the unmown twin is mowing.
    make(200, 170, 0);
    WM_FOOTBALL_PITCH plain;
    PITCH_SETTINGS unmown = settings;
    unmown.mowing = 0;
    plain.init(0, 0, 199, 169, &unmown, 0, 0);
    std::vector<INT_S32> starts;
    bool previous = false;
    for (INT_S32 row = 0; row < 170; row++)
    {
        // Column 50 is compared with the unmown image row by row. A band starts where a difference
        // begins after an equal row.
        const bool darker = at(pitch.pitch_image, 50, row) != at(plain.pitch_image, 50, row);
        if (darker && !previous)
            starts.push_back(row);
        previous = darker;
        const ARGB_COLOUR a = at(pitch.pitch_image, 50, row), b = at(plain.pitch_image, 50, row);
        if (darker)
        {
            EXPECT_LT(colour_green(a), colour_green(b)) << row;
        }
    }
    // 170 rows in 17 bands of 10, every other one darker from the top: darker runs start every 20
    // rows.
    EXPECT_EQ(starts, (std::vector<INT_S32>{0, 20, 40, 60, 80, 100, 120, 140, 160}));

    // Across the length: the same bands over the columns.
    settings.mowing = 0x2;
    make(170, 100, 0);
    unmown.mowing = 0;
    plain.init(0, 0, 169, 99, &unmown, 0, 0);
    // Bit 0x2 bands the columns: column 5 lies in the first, darker band, column 15 in the plain
    // one after it.
    EXPECT_NE(at(pitch.pitch_image, 5, 50), at(plain.pitch_image, 5, 50));
    EXPECT_EQ(at(pitch.pitch_image, 15, 50), at(plain.pitch_image, 15, 50));

    // On a vertical pitch the length runs down: bands along it are columns.
    settings.flags = PITCH_VERTICAL;
    unmown.flags = PITCH_VERTICAL;
    settings.mowing = 0x1;
    make(170, 100, 0);
    plain.init(0, 0, 169, 99, &unmown, 0, 0);
    EXPECT_NE(at(pitch.pitch_image, 5, 50), at(plain.pitch_image, 5, 50));
    EXPECT_EQ(at(pitch.pitch_image, 15, 50), at(plain.pitch_image, 15, 50));
    // Row 5 at column 15 matches the twin, so the vertical pitch's bit 0x1 adds no row bands.
    EXPECT_EQ(at(pitch.pitch_image, 15, 5), at(plain.pitch_image, 15, 5)) << "no row bands";
}

TEST_F(PitchTest, LineWidthFollowsTheScale)
{
    settings.mowing = 0;
    settings.line_colour = MAGENTA;
    settings.line_thickness = 1;
    settings.goal_depth = 0;
    settings.flags = PITCH_HORIZONTAL;
    const struct
    {
        INT_S16 length, width, margin, widget_w, widget_h;
        // The second row fits 22 x 12 yards into 440 x 300: min(440/22, 300/12) = 20 pixels a
        // yard.
        INT_S32 rows;
    } table[] = {
        {110, 70, 5, 400, 300, 1},   // 3.3 pixels a yard: still 1
        {20, 10, 1, 440, 300, 2},    // 20 pixels a yard: 2
    };
    for (const auto& t : table)
    {
        settings.length = t.length;
        settings.width = t.width;
        settings.margin = t.margin;
        make(t.widget_w, t.widget_h, 0);
        INT_S16 x1, y1, x2, y2;
        pitch.get_point(1, &x1, &y1);
        pitch.get_point(2, &x2, &y2);
        // A column a quarter along the top touchline.
        const INT_S32 col = x1 + (x2 - x1) / 4;
        INT_S32 rows = 0;
        // Seven rows centred on the touchline catch a line of any width the table expects.
        for (INT_S32 row = y1 - 3; row <= y1 + 3; row++)
            rows += at(pitch.pitch_image, col, row) == MAGENTA ? 1 : 0;
        EXPECT_EQ(rows, t.rows) << t.length;
    }
}

TEST_F(PitchTest, GoalsAreDrawnBehindTheGoalLines)
{
    settings.mowing = 0;
    settings.line_colour = MAGENTA;
    for (INT_U16 orientation : {PITCH_HORIZONTAL, PITCH_VERTICAL})
        for (INT_S16 depth : {2, 0})
        {
            SCOPED_TRACE(testing::Message() << "flags " << orientation << " depth " << depth);
            settings.flags = orientation;
            settings.goal_depth = depth;
            make(400, 300, 0);
            INT_S16 x1, y1, x2, y2, cx, cy;
            pitch.get_point(1, &x1, &y1);
            pitch.get_point(2, &x2, &y2);
            pitch.get_point(3, &cx, &cy);
            if (orientation == PITCH_HORIZONTAL)
            {
                // Three pixels beyond the goal line at the centre row lies inside a 2-yard goal
                // (6.6 pixels at this scale) and on open grass when the depth is 0.
                EXPECT_EQ(at(pitch.pitch_image, x1 - 3, cy) == MAGENTA, depth != 0);
                EXPECT_EQ(at(pitch.pitch_image, x2 + 3, cy) == MAGENTA, depth != 0);
            }
            else
            {
                EXPECT_EQ(at(pitch.pitch_image, cx, y1 - 3) == MAGENTA, depth != 0);
                EXPECT_EQ(at(pitch.pitch_image, cx, y2 + 3) == MAGENTA, depth != 0);
            }
            // The penalty spots are drawn on either orientation.
            INT_S16 sx, sy;
            pitch.get_point(8, &sx, &sy);
            EXPECT_EQ(at(pitch.pitch_image, sx, sy), MAGENTA);
            pitch.get_point(13, &sx, &sy);
            EXPECT_EQ(at(pitch.pitch_image, sx, sy), MAGENTA);
        }
}

TEST_F(PitchTest, SurfaceFlagsChooseTheGrass)
{
    const struct
    {
        INT_U8 surface;
        INT_S32 red_lo, red_hi, green_lo, green_hi, blue_lo, blue_hi;
    } table[] = {
        {0x00, 82, 112, 119, 142, 68, 68},   // A, constant 5
        {0x01, 79, 109, 116, 139, 65, 65},   // A, 2
        {0x02, 78, 108, 115, 138, 64, 64},   // A, 1
        {0x0A, 79, 98, 91, 125, 77, 101},    // B, 1
        {0x08, 79, 109, 116, 139, 65, 65},   // A, 2
        {0x10, 198, 217, 195, 229, 193, 227},  // C, 0
        {0x20, 143, 171, 157, 199, 133, 133},  // D, 0
    };
    settings.mowing = 0;
    for (const auto& t : table)
    {
        SCOPED_TRACE(testing::Message() << "surface " << (int)t.surface);
        settings.surface = t.surface;
        make(40, 30, 0);
        pitch.build_background();
        // Minimums start at 255 and maximums at 0, so the first pixel sets both.
        INT_S32 lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (INT_S32 py = 0; py < 30; py++)
            for (INT_S32 px = 0; px < 40; px++)
            {
                const ARGB_COLOUR c = at(pitch.pitch_image, px, py);
                const INT_S32 channels[3] = {colour_red(c), colour_green(c), colour_blue(c)};
                for (int k = 0; k < 3; k++)
                {
                    lo[k] = channels[k] < lo[k] ? channels[k] : lo[k];
                    hi[k] = channels[k] > hi[k] ? channels[k] : hi[k];
                }
            }
        EXPECT_GE(lo[0], t.red_lo);
        EXPECT_LE(hi[0], t.red_hi);
        EXPECT_GE(lo[1], t.green_lo);
        EXPECT_LE(hi[1], t.green_hi);
        EXPECT_GE(lo[2], t.blue_lo);
        EXPECT_LE(hi[2], t.blue_hi);
    }
}

TEST_F(PitchTest, RingMowingAlternatesAroundTheCentre)
{
    settings.line_colour = 0;
    settings.goal_depth = 0;
    settings.mowing = 0x4;
    make(170, 170, 0);
    WM_FOOTBALL_PITCH plain;
    PITCH_SETTINGS unmown = settings;
    unmown.mowing = 0;
    plain.init(0, 0, 169, 169, &unmown, 0, 0);
    // m = 170: rings of radius 5, 15, 25, ... alternate unmown and mown from
    // the centre out.
    const struct
    {
        INT_S32 distance;
        bool mown;
    } table[] = {{0, false}, {10, true}, {20, false}, {30, true}, {40, false}};
    for (const auto& t : table)
        EXPECT_EQ(at(pitch.pitch_image, 85 + t.distance, 85) != at(plain.pitch_image, 85 + t.distance, 85), t.mown)
            << t.distance;
}

TEST_F(PitchTest, TranslucentMarkersShowTheGrass)
{
    settings.mowing = 0;
    settings.colour_sets[0][PITCH_FILL] = MAGENTA;
    make(400, 300, 2);
    pitch.set_player(0, 0, 300, 300, 0, 0, 0);
    pitch.set_player(0, 1, 700, 300, 0, 0, 0);
    pitch.set_player_alpha(0, 1, 128);
    // Number -1 draws no label, so the centre pixel is the fill colour alone.
    pitch.players[0][0].number = pitch.players[0][1].number = -1;
    pitch.paint();
    const PITCH_PLAYER& solid = pitch.players[0][0];
    const PITCH_PLAYER& faint = pitch.players[0][1];
    EXPECT_EQ(pixel(solid.x, solid.y), MAGENTA);
    const ARGB_COLOUR grass = at(pitch.pitch_image, faint.x, faint.y), mixed = pixel(faint.x, faint.y);
    EXPECT_NE(mixed, MAGENTA);
    EXPECT_NE(mixed, grass);
    // At alpha 128 each channel is about half fill, half grass. Magenta's red and blue are 255, so
    // the mix lands near (255 + grass) / 2, within 3 for rounding.
    EXPECT_NEAR(colour_red(mixed), (255 + colour_red(grass)) / 2, 3);
    EXPECT_NEAR(colour_blue(mixed), (255 + colour_blue(grass)) / 2, 3);
}

TEST_F(PitchTest, SideBoxFramesTheCountedMarkers)
{
    settings.mowing = 0;
    // The box bounds side 0's counted markers and takes set 0's fill colour. Set 2 is green, so
    // the alternate's marker adds no magenta.
    settings.flags = PITCH_SIDE0_BOX | PITCH_HORIZONTAL;
    settings.colour_sets[0][PITCH_FILL] = MAGENTA;
    settings.colour_sets[2][PITCH_FILL] = GREEN;
    make(400, 300, 3);
    pitch.set_player(0, 0, 200, 200, 0, 0, 0);
    pitch.set_player(0, 1, 600, 500, 0, 0, 0);
    pitch.set_player(0, 2, 900, 100, 0, 1, 0);   // an alternate: not counted
    pitch.paint();
    const PITCH_PLAYER& a = pitch.players[0][0];
    const PITCH_PLAYER& b = pitch.players[0][1];
    // The box edges are the outer edges of the 12-pixel squares of a (top-left) and b
    // (bottom-right).
    const INT_S32 left = a.x - 6, top = a.y - 6, right = b.x + 6, bottom = b.y + 6;
    EXPECT_EQ(pixel((INT_S16)((left + right) / 2), (INT_S16)top), MAGENTA);
    EXPECT_EQ(pixel((INT_S16)((left + right) / 2), (INT_S16)bottom), MAGENTA);
    EXPECT_EQ(pixel((INT_S16)left, (INT_S16)((top + bottom) / 2)), MAGENTA);
    EXPECT_EQ(pixel((INT_S16)right, (INT_S16)((top + bottom) / 2)), MAGENTA);

    // Only alternates on the pitch: no box.
    blacken();
    // With both counted markers off the pitch only the alternate remains, and a full-buffer count
    // finds no box edge.
    pitch.set_player(0, 0, -1000, 0, 0, 0, 0);
    pitch.set_player(0, 1, -1000, 0, 0, 0, 0);
    pitch.paint();
    INT_S32 magenta = 0;
    for (INT_S32 i = 0; i < back_buffer.height * back_buffer.stride; i++)
        magenta += back_buffer.pixels[i] == MAGENTA ? 1 : 0;
    EXPECT_EQ(magenta, 0);
}

TEST_F(PitchTest, FacingLinePointsAlongTheAngle)
{
    settings.mowing = 0;
    settings.flags = PITCH_FACING_LINES | PITCH_VERTICAL;
    settings.marker_size = 20;
    settings.colour_sets[0][PITCH_SECONDARY] = MAGENTA;
    // The blue fill keeps the marker's left half from matching the magenta facing line.
    settings.colour_sets[0][PITCH_FILL] = BLUE;
    make(300, 400, 1);
    pitch.players[0][0].number = -1;
    pitch.set_player(0, 0, 500, 300, 0, 0, 0);   // vertical: 0 degrees points right
    pitch.paint();
    const PITCH_PLAYER& p = pitch.players[0][0];
    // Eight pixels from the centre lies within a 20-pixel marker: the line is drawn right of
    // centre and not left.
    EXPECT_EQ(pixel((INT_S16)(p.x + 8), p.y), MAGENTA);
    EXPECT_NE(pixel((INT_S16)(p.x - 8), p.y), MAGENTA);
}

TEST_F(PitchTest, BallImageFollowsTheHeight)
{
    settings.mowing = 0;
    settings.shadow_range = 0;
    settings.ball_size = 8;
    settings.height_range = 100;
    make(400, 300, 0);
    // The pitch's own ball images are freed before four solid 8 x 8 ones replace them. The array
    // is handed to the pitch from here on.
    pitch.destroy_ball_images();
    const ARGB_COLOUR colours[4] = {RED, GREEN, BLUE, WHITE};
    pitch.ball_images = new IMAGE[4];
    pitch.ball_image_count = 4;
    for (int i = 0; i < 4; i++)
    {
        pitch.ball_images[i].create(8, 8);
        pitch.ball_images[i].clear(&colours[i], 1);
    }
    pitch.set_ball(500, 300, 0, 0);
    const struct
    {
        INT_S16 z;
        ARGB_COLOUR seen;
    } table[] = {{0, RED}, {24, RED}, {25, GREEN}, {50, BLUE}, {99, WHITE}, {100, WHITE}, {500, WHITE}, {-5, RED}};
    for (const auto& t : table)
    {
        pitch.ball_z = t.z;
        pitch.paint();
        EXPECT_EQ(pixel(pitch.ball_x, pitch.ball_y), t.seen) << t.z;
    }
}

TEST_F(PitchTest, ZeroDivisorsCountAsOne)
{
    make(400, 300, 2);
    pitch.set_player(0, 0, 500, 300, 45, 0, 0);
    pitch.set_ball(500, 300, 50, 0);
    // The widget keeps its own copy, so both the fixture's settings and pitch.settings are zeroed.
    // Negative and zero frame counts must also be treated as one: painting, placing and icon
    // making all run without a zero division.
    settings.height_range = 0;
    settings.roll_step = 0;
    pitch.settings.height_range = 0;
    pitch.settings.roll_step = -3;
    pitch.ball_frames = 0;
    pitch.marker_frames = 0;
    pitch.ball_z = 40;
    pitch.paint();
    pitch.set_ball(600, 300, 50, 0);
    IMAGE icon;
    pitch.make_ball_icon(&icon);
    pitch.make_marker_icon(0, &icon, 1);
    EXPECT_EQ(icon.width, 12);
    pitch.ball_frames = -2;
    pitch.paint();
}

TEST_F(PitchTest, SecondInitReplacesThePlayers)
{
    make(400, 300, 11);
    pitch.set_player(0, 5, 500, 300, 0, 0, 0);
    make(400, 300, 3);
    EXPECT_EQ(pitch.players_per_side, 3);
    // Markers made by a new init start off the pitch, and the earlier place of marker 5 is gone.
    EXPECT_EQ(pitch.players[0][2].x, PITCH_OFF);
    make(400, 300, -4);
    // A negative count becomes zero with no marker array, and later place and paint calls leave it
    // alone.
    EXPECT_EQ(pitch.players_per_side, 0);
    EXPECT_EQ(pitch.players[0], nullptr);
    pitch.set_player(0, 0, 500, 300, 0, 0, 0);
    pitch.paint();
}

TEST_F(PitchTest, IconsCopyTheFirstFrame)
{
    settings.colour_sets[1][PITCH_FILL] = MAGENTA;
    make(400, 300, 11);
    IMAGE icon;
    // Index -1 is accepted and gives a 12 x 12 icon with the side's fill at its centre.
    pitch.make_marker_icon(1, &icon, -1);
    ASSERT_EQ(icon.width, 12);
    ASSERT_EQ(icon.height, 12);
    EXPECT_EQ(at(icon, 6, 6), MAGENTA);
    IMAGE untouched;
    // -2 and 11 are outside 11 markers and side 4 is not a side; each leaves the icon empty.
    for (INT_S32 bad : {-2, 11})
        pitch.make_marker_icon(1, &untouched, bad);
    pitch.make_marker_icon(4, &untouched, 0);
    EXPECT_EQ(untouched.width, 0);
    pitch.make_ball_icon(&icon);
    // The ball icon is 6 x 6 in the ball colour at its centre.
    EXPECT_EQ(icon.width, 6);
    EXPECT_EQ(at(icon, 3, 3), settings.ball_colour);
}
