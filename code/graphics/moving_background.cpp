/*
 * Pans a fixed-size view back and forth across a larger image over a repeating time period and
 * draws the visible part at a fixed screen position. init takes the image from an IMAGE_CACHE,
 * while init_owned loads a new IMAGE of its own and leaves cache null; destroy uses that null test
 * to decide between releasing a cache entry and deleting the image. step must run before draw for
 * the offsets to follow the clock. restart begins a new cycle from the current time.
 */
#include "graphics/moving_background.h"

#include "graphics/image_file.h"
#include "platform/linux/desktop.h"

namespace
{

// Twice the view unless a size above 0 is given; kept within what an IMAGE holds.
INT_U16 image_size(INT_S32 given, INT_S32 view)
{
    // With no size given the image is twice the view, for example a view of 320 gives 640. The
    // clamp to 32767 keeps the later casts to INT_S16 in draw and load_image non-negative.
    INT_S32 size = given > 0 ? given : 2 * view;
    if (size < 0)
        size = 0;
    if (size > 32767)
        size = 32767;
    return (INT_U16)size;
}

}   // namespace

MOVING_BACKGROUND::MOVING_BACKGROUND()
    : x(0),
      y(0),
      view_width(0),
      view_height(0),
      offset_x(0),
      offset_y(0),
      image_width(0),
      image_height(0),
      period(0),
      start(0),
      image(nullptr),
      cache(nullptr)
{
}

MOVING_BACKGROUND::MOVING_BACKGROUND(INT_U16 x_, INT_U16 y_, IMAGE_CACHE* cache_, const char* folder_text,
                                     const char* name, INT_U16 view_width_, INT_S16 view_height_, INT_U32 period_,
                                     INT_S16 image_width_, INT_S16 image_height_)
    : MOVING_BACKGROUND()
{
    init(x_, y_, cache_, folder_text, name, view_width_, view_height_, period_, image_width_, image_height_);
}

// This is the horizontal distance the view can pan; it is 0 when the image is no wider than the
// view.
INT_S32 MOVING_BACKGROUND::room_x() const
{
    const INT_S32 room = (INT_S32)image_width - view_width;
    return room > 0 ? room : 0;
}

INT_S32 MOVING_BACKGROUND::room_y() const
{
    const INT_S32 room = (INT_S32)image_height - view_height;
    return room > 0 ? room : 0;
}

IMAGE* MOVING_BACKGROUND::init(INT_U16 x_, INT_U16 y_, IMAGE_CACHE* cache_, const char* folder_text,
                               const char* name, INT_U16 view_width_, INT_S16 view_height_, INT_U32 period_,
                               INT_S16 image_width_, INT_S16 image_height_)
{
    // A second init must give back the image of the first.
    destroy();
    x = x_;
    y = y_;
    cache = cache_;
    view_width = view_width_;
    // A negative view height becomes 0 instead of wrapping to a large unsigned value.
    view_height = view_height_ > 0 ? (INT_U16)view_height_ : 0;
    period = period_;
    start = 0;
    image_width = image_size(image_width_, view_width);
    image_height = image_size(image_height_, view_height);
    offset_x = 0;
    // Vertical panning starts in the middle of the room, which matches the value step gives at the
    // start of a cycle.
    offset_y = (INT_U16)(room_y() / 2);
    image = cache != nullptr ? cache->get_image(folder_text, name, image_width, image_height, 0) : nullptr;
    return image;
}

bool MOVING_BACKGROUND::init_owned(INT_U16 x_, INT_U16 y_, const FOLDER& folder, const char* name,
                                   INT_U16 view_width_, INT_U16 view_height_, INT_U32 period_,
                                   INT_S16 image_width_)
{
    destroy();
    x = x_;
    y = y_;
    // A null cache tells destroy that this object owns the image and must delete it.
    cache = nullptr;
    view_width = view_width_;
    view_height = view_height_;
    period = period_;
    start = 0;
    image_width = image_size(image_width_, view_width);
    image_height = image_size(0, view_height);
    offset_x = 0;
    offset_y = (INT_U16)(room_y() / 2);
    image = new IMAGE();
    // If loading fails, the new IMAGE stays in place, and destroy still deletes it.
    return load_image(image, folder, name, (INT_S16)image_width, (INT_S16)image_height);
}

bool MOVING_BACKGROUND::step()
{
    if (period == 0)
        return false;
    // 64-bit: products such as DX x t and sums such as S + P must not wrap
    // over long periods or a long-running clock.
    const INT_S64 now = get_ms_time();
    const INT_S64 p = period;
    // A new cycle starts whenever the clock leaves the range from start to start plus period,
    // including when it runs backwards.
    if (now > (INT_S64)start + p || now < (INT_S64)start)
        start = (INT_U32)now;
    const INT_S64 s = start;
    const INT_S64 half = p / 2;
    const INT_S64 dx = room_x();
    const INT_S64 dy = room_y();
    INT_S64 nx = 0;
    INT_S64 ny = dy / 2;
    // A period of 1 ms has no half to move in: the view stays at its start.
    if (half > 0)
    {
        // Take period 1000 with dx 200 and dy 100. At t 250, nx is 100 and ny is 50 + 50, which is
        // 100. At t 400, ny is 130, which folds back to 70. So x sweeps from 0 to dx while y
        // bounces within 0 to dy.
        if (now <= s + half)
        {
            const INT_S64 t = now - s;
            nx = dx * t / half;
            ny = dy / 2 + t * dy / half;
            if (ny > dy)
                ny = 2 * dy - ny;
        }
        else
        {
            // On the way back, r counts down to 0. At r 250, nx is 100 and ny is 0. At r 100, ny
            // is -30, which flips to 30.
            const INT_S64 r = s + p - now;
            nx = r * dx / half;
            ny = r * dy / half - dy / 2;
            if (ny < 0)
                ny = -ny;
        }
    }
    // The result is true only when the whole-pixel offset changed, so a caller can tell whether a
    // redraw would show anything new.
    const bool moved = (INT_U16)nx != offset_x || (INT_U16)ny != offset_y;
    offset_x = (INT_U16)nx;
    offset_y = (INT_U16)ny;
    return moved;
}

void MOVING_BACKGROUND::draw()
{
    if (image == nullptr)
        return;
    image->draw_part((INT_S16)x, (INT_S16)y, (INT_S16)offset_x, (INT_S16)offset_y, (INT_S16)view_width,
                     (INT_S16)view_height, nullptr, 0);
}

void MOVING_BACKGROUND::restart()
{
    start = get_ms_time();
    offset_x = 0;
    offset_y = (INT_U16)(room_y() / 2);
}

void MOVING_BACKGROUND::destroy()
{
    if (cache != nullptr)
    {
        if (image != nullptr)
            cache->release(cache->entry_of(image));
    }
    else
        delete image;
    // A second destroy must not release or free the image again.
    image = nullptr;
}
