/*
 * Draws a frame of any size from image pieces shared through an image cache. load fills the slots
 * by trying file-name patterns in turn, and layout reads which slots are filled to choose a
 * nine-part, horizontal, vertical or single arrangement. draw_layout scales the edge pieces to fit
 * the frame and tiles the middle and the edges, then draw_overlays adds the centred, scaled and
 * tiled overlays. draw either does this straight into the target, or builds the result once in the
 * composed image and reuses it until the frame size changes or recompose is set. The recolouring
 * methods hand each slot to the cache, and the make_* methods cut one image into pieces with the
 * same name suffixes and pass each to a save callback.
 */
#include "graphics/image_set.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "graphics/image_file.h"
#include "graphics/image_scale.h"
#include "platform/linux/back_buffer.h"
#include "platform/linux/window.h"

// When zero, draw always takes the direct path, as if the caller had passed direct.
INT_U8 compose_image_sets = 1;

namespace
{

// Prints a piece name; false when the name would not fit (a cut name could
// name another file).
bool print_name(char* buffer, const char* format, const char* base_name)
{
    // The buffer is emptied first, so a refused name never leaves a stale one behind.
    buffer[0] = 0;
    if (base_name == nullptr)
        return false;
    // snprintf returns the length it would have written, so a length at or above the buffer size
    // means the name was cut; a negative result means nothing usable was written.
    const int length = snprintf(buffer, IMAGE_SET_NAME_SIZE, format, base_name);
    return length > 0 && length < IMAGE_SET_NAME_SIZE;
}

// Both pieces shrink in proportion when they do not fit the length together.
void shrink_pair(INT_S32* a, INT_S32* b, INT_S32 length)
{
    // Example: a = 30, b = 10, length 20 gives a sum of 40; then a = 30 * 20 / 40 = 15 and b = 10
    // * 20 / 40 = 5. Truncation can leave the pair short of length: a = 1, b = 1, length 1 gives 0
    // and 0.
    const INT_S32 sum = *a + *b;
    if (sum <= length)
        return;
    // A sum below 1 that still exceeds length means length is zero or negative; zeroing both
    // pieces here also keeps the divisions below from dividing by zero.
    if (sum < 1)
    {
        *a = 0;
        *b = 0;
        return;
    }
    // Both old values are kept because a is overwritten before b's share is worked out.
    const INT_S32 old_a = *a;
    const INT_S32 old_b = *b;
    *a = old_a * length / (old_a + old_b);
    *b = old_b * length / (old_a + old_b);
}

// A frame's sizes come from style sets and skins. Composing or stretching one
// makes an image of its whole area, so that area is bounded as a decoded
// image's is; a larger frame is not drawn.
bool frame_size_usable(INT_S32 width, INT_S32 height)
{
    // Both sides must fit the 16-bit casts used later, and the area is multiplied in 64 bits so
    // the product cannot overflow before it is compared.
    return width >= 1 && height >= 1 && width <= 32767 && height <= 32767 &&
           (INT_U64)width * (INT_U64)height <= IMAGE_FILE_MAX_PIXELS;
}

// A missing piece counts as size 0, so an empty slot takes no width or height in the layout
// arithmetic.
INT_S32 width_of(const IMAGE* image) { return image != nullptr ? image->width : 0; }
INT_S32 height_of(const IMAGE* image) { return image != nullptr ? image->height : 0; }

void draw_piece(IMAGE* piece, INT_S32 x, INT_S32 y, IMAGE* target, INT_S32 mode)
{
    if (piece != nullptr)
        piece->draw((INT_S16)x, (INT_S16)y, target, mode);
}

// Draws only the top-left w by h of the piece. The tiling loops use this to cut the last tile of a
// run to what is left, and they skip sizes of 0.
void draw_piece_part(IMAGE* piece, INT_S32 x, INT_S32 y, INT_S32 w, INT_S32 h, IMAGE* target, INT_S32 mode)
{
    if (piece != nullptr && w > 0 && h > 0)
        piece->draw_part((INT_S16)x, (INT_S16)y, 0, 0, (INT_S16)w, (INT_S16)h, target, mode);
}

// The sample of a piece: its pixel when the point lies inside its clip
// rectangle, else transparent.
bool opaque_sample(const IMAGE* piece, INT_S32 x, INT_S32 y)
{
    // A negative clip edge is treated as a piece with nothing to sample, so such a piece reports
    // transparent everywhere.
    if (piece == nullptr || piece->pixels == nullptr || piece->clip_left < 0 || piece->clip_top < 0 ||
        piece->clip_right < 0 || piece->clip_bottom < 0)
        return false;
    if (x < piece->clip_left || x > piece->clip_right || y < piece->clip_top || y > piece->clip_bottom)
        return false;
    // The point is in image coordinates, so the origin is taken off before indexing; any nonzero
    // alpha counts as opaque.
    const ARGB_COLOUR pixel =
        piece->pixels[(size_t)(y - piece->origin_y) * (size_t)piece->stride + (size_t)(x - piece->origin_x)];
    return (pixel >> 24) != 0;
}

// The image a frame is drawn into; null when there is nothing to draw into (no
// window yet: the back buffer has no pixels), so nothing is composed or scaled.
IMAGE* resolve_target(IMAGE* target, INT_S16 x1, INT_S16 y1)
{
    // With no target given, the back buffer is picked through get_alignment of the frame's
    // top-left corner.
    if (target == nullptr)
        target = get_back_buffer((INT_U16)get_alignment((INT_U16)x1, y1));
    return target != nullptr && target->pixels != nullptr ? target : nullptr;
}

}   // namespace

IMAGE_SET::IMAGE_SET() : IMAGE_SET(global_image_cache()) {}

// Every slot starts empty and no composed image exists until the first composed draw.
IMAGE_SET::IMAGE_SET(IMAGE_CACHE* image_cache)
    : cache(image_cache), composed(nullptr), overlay_x(0), overlay_y(0), recompose(0), copy_on_scale(0)
{
    for (IMAGE*& image : images)
        image = nullptr;
}

// The composed image is owned by the set and freed here.
IMAGE_SET::~IMAGE_SET()
{
    delete composed;
    composed = nullptr;
}

// ---- Loading -----------------------------------------------------------------

bool IMAGE_SET::load_slot(INT_U8 slot, const char* folder_text, const char* format, const char* base_name,
                          INT_U8 flags)
{
    char name[IMAGE_SET_NAME_SIZE];
    // A name that does not fit loads nothing and leaves the slot as it was; load has already
    // emptied it through clear.
    if (!print_name(name, format, base_name))
        return false;
    // The piece is requested at the size it was loaded with; scale_slot resizes it later, for each
    // frame.
    images[slot] = cache->get_image(folder_text, name, IMAGE_CACHE_AS_LOADED_SIZE, IMAGE_CACHE_AS_LOADED_SIZE,
                                    flags);
    return images[slot] != nullptr;
}

bool IMAGE_SET::load(const char* folder_text, const char* base_name, INT_U8 flags)
{
    if (cache == nullptr)
        return false;
    // The old references and the composed image go first, so pieces from an earlier load never mix
    // with the new ones.
    clear();
    // Overlays are optional: their results do not affect what load returns.
    load_slot(IMAGE_SET_CENTRED_OVERLAY, folder_text, "%s_colay", base_name, flags);
    load_slot(IMAGE_SET_SCALED_OVERLAY, folder_text, "%s_solay", base_name, flags);
    load_slot(IMAGE_SET_TILED_OVERLAY, folder_text, "%s_tolay", base_name, flags);

    // The first pattern whose leading piece exists decides the layout: _top_left means nine parts,
    // _left three across, _top three down, and otherwise the bare name as a single middle piece.
    if (load_slot(IMAGE_SET_TOP_LEFT, folder_text, "%s_top_left", base_name, flags))
    {
        static const struct
        {
            INT_U8 slot;
            const char* format;
        } rest[] = {
            {IMAGE_SET_TOP, "%s_top_mid"},       {IMAGE_SET_TOP_RIGHT, "%s_top_right"},
            {IMAGE_SET_LEFT, "%s_mid_left"},     {IMAGE_SET_MIDDLE, "%s_mid_mid"},
            {IMAGE_SET_RIGHT, "%s_mid_right"},   {IMAGE_SET_BOTTOM_LEFT, "%s_bottom_left"},
            {IMAGE_SET_BOTTOM, "%s_bottom_mid"}, {IMAGE_SET_BOTTOM_RIGHT, "%s_bottom_right"},
        };
        bool all = true;
        for (const auto& piece : rest)
            all = load_slot(piece.slot, folder_text, piece.format, base_name, flags) && all;
        return all;
    }
    if (load_slot(IMAGE_SET_LEFT, folder_text, "%s_left", base_name, flags))
    {
        const bool middle = load_slot(IMAGE_SET_MIDDLE, folder_text, "%s_mid", base_name, flags);
        const bool right = load_slot(IMAGE_SET_RIGHT, folder_text, "%s_right", base_name, flags);
        return middle && right;
    }
    if (load_slot(IMAGE_SET_TOP, folder_text, "%s_top", base_name, flags))
    {
        const bool middle = load_slot(IMAGE_SET_MIDDLE, folder_text, "%s_mid", base_name, flags);
        const bool bottom = load_slot(IMAGE_SET_BOTTOM, folder_text, "%s_bottom", base_name, flags);
        return middle && bottom;
    }
    return load_slot(IMAGE_SET_MIDDLE, folder_text, "%s", base_name, flags);
}

bool IMAGE_SET::load_from_path(const FOLDER& folder, const char* base_name, INT_U8 flags)
{
    char text[FOLDER_PATH_SIZE];
    // The text starts empty, so load receives a terminated string.
    text[0] = 0;
    folder.get_path_text(text);
    return load(text, base_name, flags);
}

void IMAGE_SET::clear()
{
    // Without a cache, the references cannot be given back, so nothing is touched.
    if (cache == nullptr)
        return;
    for (IMAGE*& image : images)
    {
        // Each filled slot gives its reference back through the cache entry that holds it, and the
        // slot is emptied either way.
        if (image != nullptr)
            cache->release(cache->entry_of(image));
        image = nullptr;
    }
    delete composed;
    composed = nullptr;
}

void IMAGE_SET::copy(const IMAGE_SET* source)
{
    // Copying a set onto itself would clear the very pieces it is about to copy.
    if (source == this)
        return;
    clear();
    if (cache == nullptr || source == nullptr)
        return;
    // Each slot takes its own reference from the cache, so the two sets release their pieces
    // independently; the composed image is not copied and is rebuilt on the next composed draw.
    for (INT_U8 slot = 0; slot < IMAGE_SET_SLOTS; slot++)
        images[slot] = cache->add_reference(source->images[slot]);
}

// Every layout needs the middle piece, so its presence alone decides whether the set is loaded.
bool IMAGE_SET::is_loaded() const { return images[IMAGE_SET_MIDDLE] != nullptr; }

IMAGE_SET::LAYOUT IMAGE_SET::layout() const
{
    if (images[IMAGE_SET_MIDDLE] == nullptr)
        return LAYOUT_NONE;
    // Nine parts need every slot numbered from IMAGE_SET_LEFT to IMAGE_SET_BOTTOM_RIGHT to be
    // filled.
    bool nine = true;
    for (INT_U8 slot = IMAGE_SET_LEFT; slot <= IMAGE_SET_BOTTOM_RIGHT; slot++)
        nine = nine && images[slot] != nullptr;
    if (nine)
        return LAYOUT_NINE;
    if (images[IMAGE_SET_LEFT] != nullptr && images[IMAGE_SET_RIGHT] != nullptr)
        return LAYOUT_HORIZONTAL;
    if (images[IMAGE_SET_TOP] != nullptr && images[IMAGE_SET_BOTTOM] != nullptr)
        return LAYOUT_VERTICAL;
    // The middle piece alone, or edges without their opposite partner (a left piece with no right
    // piece, for example), are drawn as a single piece.
    return LAYOUT_SINGLE;
}

// ---- Drawing -----------------------------------------------------------------

void IMAGE_SET::scale_slot(INT_U8 slot, INT_U16 width, INT_U16 height)
{
    // An empty piece (a failed reload) has nothing to scale.
    if (cache == nullptr || images[slot] == nullptr || images[slot]->width < 1 || images[slot]->height < 1)
        return;
    // The cache may put a different image into the slot, so sizes read through width_of and
    // height_of after this call are the scaled ones.
    cache->get_scaled(&images[slot], width, height, copy_on_scale);
}

void IMAGE_SET::draw_layout(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 stretch, IMAGE* target,
                            INT_S32 mode)
{
    // Both bounds are inclusive: x1 = 10 and x2 = 19 give W = 10.
    const INT_S32 W = (INT_S32)x2 - x1 + 1;
    const INT_S32 H = (INT_S32)y2 - y1 + 1;
    IMAGE** s = images;
    switch (layout())
    {
    case LAYOUT_NONE:
        return;

    case LAYOUT_NINE:
    {
        // The side columns take their widths from the left and right pieces, and the top and
        // bottom rows take their heights from the top and bottom pieces, shrunk together when they
        // overflow the frame.
        INT_S32 lw = width_of(s[IMAGE_SET_LEFT]);
        INT_S32 rw = width_of(s[IMAGE_SET_RIGHT]);
        INT_S32 th = height_of(s[IMAGE_SET_TOP]);
        INT_S32 bh = height_of(s[IMAGE_SET_BOTTOM]);
        shrink_pair(&lw, &rw, W);
        shrink_pair(&th, &bh, H);
        // Each column's three pieces are scaled to the column width and keep their own heights;
        // the row loops below then scale the heights, so corners are scaled twice.
        if (lw != 0)
            for (INT_U8 slot : {IMAGE_SET_TOP_LEFT, IMAGE_SET_LEFT, IMAGE_SET_BOTTOM_LEFT})
                scale_slot(slot, (INT_U16)lw, (INT_U16)height_of(s[slot]));
        if (rw != 0)
            for (INT_U8 slot : {IMAGE_SET_TOP_RIGHT, IMAGE_SET_RIGHT, IMAGE_SET_BOTTOM_RIGHT})
                scale_slot(slot, (INT_U16)rw, (INT_U16)height_of(s[slot]));
        if (th != 0)
            for (INT_U8 slot : {IMAGE_SET_TOP_LEFT, IMAGE_SET_TOP, IMAGE_SET_TOP_RIGHT})
                scale_slot(slot, (INT_U16)width_of(s[slot]), (INT_U16)th);
        if (bh != 0)
            for (INT_U8 slot : {IMAGE_SET_BOTTOM_LEFT, IMAGE_SET_BOTTOM, IMAGE_SET_BOTTOM_RIGHT})
                scale_slot(slot, (INT_U16)width_of(s[slot]), (INT_U16)bh);

        // A corner is drawn only when both its column and its row kept a nonzero size.
        if (lw != 0)
        {
            if (th != 0)
                draw_piece(s[IMAGE_SET_TOP_LEFT], x1, y1, target, mode);
            if (bh != 0)
                draw_piece(s[IMAGE_SET_BOTTOM_LEFT], x1, y2 + 1 - bh, target, mode);
        }
        if (rw != 0)
        {
            if (th != 0)
                draw_piece(s[IMAGE_SET_TOP_RIGHT], x2 + 1 - rw, y1, target, mode);
            if (bh != 0)
                draw_piece(s[IMAGE_SET_BOTTOM_RIGHT], x2 + 1 - rw, y2 + 1 - bh, target, mode);
        }

        // Example: W = 100 with lw = 10 and rw = 10 leaves mw = 80, starting at x1 + 10.
        const INT_S32 mw = W - lw - rw;
        const INT_S32 mh = H - th - bh;
        const INT_S32 mx = x1 + lw;
        const INT_S32 my = y1 + th;
        if (mw != 0 && mh != 0)
        {
            IMAGE* middle = s[IMAGE_SET_MIDDLE];
            const INT_S32 step_x = width_of(middle);
            const INT_S32 step_y = height_of(middle);
            // A piece emptied by a failed reload has no size to step by.
            if (step_x > 0 && step_y > 0)
            {
                // The target's clip is narrowed to the middle area so that tiles overhanging it
                // are cut, then restored exactly, because draw_piece has no size limit of its own.
                const INT_S16 saved[4] = {target->clip_left, target->clip_right, target->clip_top,
                                          target->clip_bottom};
                target->intersect_clip((INT_S16)mx, (INT_S16)my, (INT_S16)(mx + mw - 1), (INT_S16)(my + mh - 1));
                // Tiles are stepped by the middle piece's own size, starting at the area's
                // top-left.
                for (INT_S32 y = my; y < my + mh; y += step_y)
                    for (INT_S32 x = mx; x < mx + mw; x += step_x)
                        draw_piece(middle, x, y, target, mode);
                target->clip_left = saved[0];
                target->clip_right = saved[1];
                target->clip_top = saved[2];
                target->clip_bottom = saved[3];
            }
        }
        // Top and bottom pieces are tiled along the middle width, with the last tile cut. Example:
        // mw = 25 and a step of 10 give tiles of widths 10, 10 and 5.
        if (mw != 0)
        {
            IMAGE* top = s[IMAGE_SET_TOP];
            IMAGE* bottom = s[IMAGE_SET_BOTTOM];
            const INT_S32 step = width_of(top);
            const INT_S32 end = mx + mw;
            // A step of 0 would never advance, so the loop runs only for a piece with width.
            for (INT_S32 x = mx; step > 0 && x < end; x += step)
            {
                const INT_S32 left = end - x;
                draw_piece_part(top, x, y1, width_of(top) <= left ? width_of(top) : left, height_of(top), target,
                                mode);
                draw_piece_part(bottom, x, y2 + 1 - bh, width_of(bottom) <= left ? width_of(bottom) : left,
                                height_of(bottom), target, mode);
            }
        }
        // Left and right pieces are tiled down the middle height in the same way, stepping by the
        // left piece's height.
        if (mh != 0)
        {
            IMAGE* left_piece = s[IMAGE_SET_LEFT];
            IMAGE* right_piece = s[IMAGE_SET_RIGHT];
            const INT_S32 step = height_of(left_piece);
            const INT_S32 end = my + mh;
            for (INT_S32 y = my; step > 0 && y < end; y += step)
            {
                const INT_S32 left = end - y;
                draw_piece_part(left_piece, x1, y, width_of(left_piece),
                                height_of(left_piece) <= left ? height_of(left_piece) : left, target, mode);
                draw_piece_part(right_piece, x2 + 1 - rw, y, width_of(right_piece),
                                height_of(right_piece) <= left ? height_of(right_piece) : left, target, mode);
            }
        }
        return;
    }

    case LAYOUT_HORIZONTAL:
    {
        // Both ends are scaled to the full frame height; when neither has any width they are left
        // unscaled and undrawn.
        INT_S32 lw = width_of(s[IMAGE_SET_LEFT]);
        INT_S32 rw = width_of(s[IMAGE_SET_RIGHT]);
        if (lw + rw < 1)
        {
            lw = 0;
            rw = 0;
        }
        else
        {
            shrink_pair(&lw, &rw, W);
            if (lw != 0)
                scale_slot(IMAGE_SET_LEFT, (INT_U16)lw, (INT_U16)H);
            if (rw != 0)
                scale_slot(IMAGE_SET_RIGHT, (INT_U16)rw, (INT_U16)H);
        }
        // The middle keeps its width but takes the frame height, then is tiled between the ends
        // with its last tile cut.
        scale_slot(IMAGE_SET_MIDDLE, (INT_U16)width_of(s[IMAGE_SET_MIDDLE]), (INT_U16)H);
        if (lw != 0)
            draw_piece(s[IMAGE_SET_LEFT], x1, y1, target, mode);
        if (rw != 0)
            draw_piece(s[IMAGE_SET_RIGHT], x2 + 1 - rw, y1, target, mode);
        // end equals x2 + 1 - rw, the first column of the right piece.
        const INT_S32 end = x1 + W - rw;
        const INT_S32 step = width_of(s[IMAGE_SET_MIDDLE]);
        for (INT_S32 x = x1 + lw; step > 0 && x < end; x += step)
            draw_piece_part(s[IMAGE_SET_MIDDLE], x, y1, step <= end - x ? step : end - x,
                            height_of(s[IMAGE_SET_MIDDLE]), target, mode);
        return;
    }

    case LAYOUT_VERTICAL:
    {
        // The same scheme as the horizontal case, turned a quarter: the ends take the full frame
        // width and the middle is tiled downward.
        INT_S32 th = height_of(s[IMAGE_SET_TOP]);
        INT_S32 bh = height_of(s[IMAGE_SET_BOTTOM]);
        if (th + bh < 1)
        {
            th = 0;
            bh = 0;
        }
        else
        {
            shrink_pair(&th, &bh, H);
            if (th != 0)
                scale_slot(IMAGE_SET_TOP, (INT_U16)W, (INT_U16)th);
            if (bh != 0)
                scale_slot(IMAGE_SET_BOTTOM, (INT_U16)W, (INT_U16)bh);
        }
        scale_slot(IMAGE_SET_MIDDLE, (INT_U16)W, (INT_U16)height_of(s[IMAGE_SET_MIDDLE]));
        if (th != 0)
            draw_piece(s[IMAGE_SET_TOP], x1, y1, target, mode);
        if (bh != 0)
            draw_piece(s[IMAGE_SET_BOTTOM], x1, y2 + 1 - bh, target, mode);
        const INT_S32 end = y1 + H - bh;
        const INT_S32 step = height_of(s[IMAGE_SET_MIDDLE]);
        for (INT_S32 y = y1 + th; step > 0 && y < end; y += step)
            draw_piece_part(s[IMAGE_SET_MIDDLE], x1, y, width_of(s[IMAGE_SET_MIDDLE]),
                            step <= end - y ? step : end - y, target, mode);
        return;
    }

    case LAYOUT_SINGLE:
        // Without stretch the piece keeps its size and is centred: a 60-pixel piece in W = 100
        // starts at x1 + 20, and a piece larger than the frame starts before x1.
        if (stretch)
            scale_slot(IMAGE_SET_MIDDLE, (INT_U16)W, (INT_U16)H);
        draw_piece(s[IMAGE_SET_MIDDLE], x1 + (W - width_of(s[IMAGE_SET_MIDDLE])) / 2,
                   y1 + (H - height_of(s[IMAGE_SET_MIDDLE])) / 2, target, mode);
        return;
    }
}

void IMAGE_SET::draw_overlays(INT_S16 x1, INT_S16 y1, INT_S16 w, INT_S16 h, INT_U8 stretch, IMAGE* target)
{
    // The centred overlay is centred on the frame, then moved by overlay_x and overlay_y.
    IMAGE* centred = images[IMAGE_SET_CENTRED_OVERLAY];
    if (centred != nullptr)
        draw_piece(centred, x1 + (w - centred->width) / 2 + overlay_x, y1 + (h - centred->height) / 2 + overlay_y,
                   target, 0);

    IMAGE* scaled = images[IMAGE_SET_SCALED_OVERLAY];
    // The scaled overlay fills the frame less the overlay offsets, and is skipped when that leaves
    // no area or more than 16 bits can hold.
    const INT_S32 scaled_w = (INT_S32)w - overlay_x;
    const INT_S32 scaled_h = (INT_S32)h - overlay_y;
    if (scaled != nullptr && scaled->width > 0 && scaled_w > 0 && scaled_h > 0 && scaled_w <= 32767 &&
        scaled_h <= 32767)
    {
        // The overlay keeps only the frame's alpha.
        IMAGE temporary;
        temporary.create(scaled->width, scaled->height);
        temporary.copy_from(scaled, 0, 0, 0, 0, scaled->width, scaled->height, 1);
        // The overlay is scaled smoothly only when fast_image_scaling is zero.
        temporary.scale((INT_U16)scaled_w, (INT_U16)scaled_h, !fast_image_scaling);
        draw_into(overlay_x, overlay_y, (INT_S16)(w - 1), (INT_S16)(h - 1), 1, &temporary);
        temporary.draw(x1, y1, target, 0);
    }

    IMAGE* tiled = images[IMAGE_SET_TILED_OVERLAY];
    if (tiled != nullptr && tiled->width > 0 && tiled->height > 0)
    {
        IMAGE temporary;
        // The tiled overlay is built on a copy of what the target already holds under the frame;
        // the frame's layout is then drawn over the tiles in mode 3 and the result is put back at
        // the frame's position.
        temporary.create(w, h);
        temporary.grab(x1, y1, target, 1);
        // Tiles wholly left of or above the image draw nothing: start at the
        // first one that reaches into it.
        INT_S32 start_x = -(INT_S32)overlay_x;
        INT_S32 start_y = -(INT_S32)overlay_y;
        // In C++ the remainder keeps the sign of the dividend: overlay_x = 25 with tiles 10 wide
        // gives start_x = -5, the first tile that reaches into the image.
        if (start_x < 0)
            start_x %= tiled->width;
        if (start_y < 0)
            start_y %= tiled->height;
        for (INT_S32 y = start_y; y < h; y += tiled->height)
            for (INT_S32 x = start_x; x < w; x += tiled->width)
                draw_piece(tiled, x, y, &temporary, 0);
        draw_into(0, 0, (INT_S16)(w - 1), (INT_S16)(h - 1), stretch, &temporary);
        temporary.draw(x1, y1, target, 0);
    }
}

void IMAGE_SET::draw(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 stretch, IMAGE* target,
                     INT_S32 mode, INT_U8 direct)
{
    const INT_S32 W = (INT_S32)x2 - x1 + 1;
    const INT_S32 H = (INT_S32)y2 - y1 + 1;
    // Nothing is drawn without a middle piece or for a frame whose size frame_size_usable refuses.
    if (images[IMAGE_SET_MIDDLE] == nullptr || !frame_size_usable(W, H))
        return;
    target = resolve_target(target, x1, y1);
    if (target == nullptr)
        return;

    // The direct path draws into the target every time, and adds overlays only for modes 0 and 1.
    if (direct || !compose_image_sets)
    {
        draw_layout(x1, y1, x2, y2, stretch, target, mode);
        if (mode == 0 || mode == 1)
            draw_overlays(x1, y1, (INT_S16)W, (INT_S16)H, stretch, target);
        return;
    }

    // The composed image depends only on the frame's size, not on its position; a change of pieces
    // or of stretch at the same size draws the old image until recompose is set.
    if (composed != nullptr && composed->width == W && composed->height == H && !recompose)
    {
        composed->draw(x1, y1, target, mode);
        return;
    }
    if (composed == nullptr)
        composed = new IMAGE();
    // The layout is drawn at the image's origin in mode 1 over a transparent clear, overlays are
    // added, and only the finished image is drawn with the caller's mode.
    composed->create((INT_S16)W, (INT_S16)H);
    recompose = 0;
    const ARGB_COLOUR transparent = 0;
    composed->clear(&transparent, 1);
    draw_layout(0, 0, (INT_S16)(W - 1), (INT_S16)(H - 1), stretch, composed, 1);
    draw_overlays(0, 0, (INT_S16)W, (INT_S16)H, stretch, composed);
    composed->draw(x1, y1, target, mode);
}

// Draws only the layout, in mode 3, straight into the target: no overlays and no composed image.
void IMAGE_SET::draw_into(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 stretch, IMAGE* target)
{
    const INT_S32 W = (INT_S32)x2 - x1 + 1;
    const INT_S32 H = (INT_S32)y2 - y1 + 1;
    if (!frame_size_usable(W, H))
        return;
    target = resolve_target(target, x1, y1);
    if (target != nullptr)
        draw_layout(x1, y1, x2, y2, stretch, target, 3);
}

// The point is relative to the frame's top-left and width and height are the frame's size. Pieces
// are sampled at their current sizes, and a tiled piece is sampled at its first column or row
// along its run.
bool IMAGE_SET::is_opaque_at(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height) const
{
    IMAGE* const* s = images;
    const INT_S32 W = width;
    const INT_S32 H = height;
    switch (layout())
    {
    case LAYOUT_NONE:
        return false;
    case LAYOUT_NINE:
    {
        const INT_S32 right = W - width_of(s[IMAGE_SET_RIGHT]);
        const INT_S32 bottom = H - height_of(s[IMAGE_SET_BOTTOM]);
        const bool top_row = y < height_of(s[IMAGE_SET_TOP]);
        // A point in both bands counts as top row, since the bottom test runs only when the top
        // one fails.
        const bool bottom_row = !top_row && y >= bottom;
        if (x < width_of(s[IMAGE_SET_LEFT]))
            return top_row      ? opaque_sample(s[IMAGE_SET_TOP_LEFT], x, y)
                   : bottom_row ? opaque_sample(s[IMAGE_SET_BOTTOM_LEFT], x, y - bottom)
                                : opaque_sample(s[IMAGE_SET_LEFT], x, 0);
        if (x >= right)
            return top_row      ? opaque_sample(s[IMAGE_SET_TOP_RIGHT], x - right, y)
                   : bottom_row ? opaque_sample(s[IMAGE_SET_BOTTOM_RIGHT], x - right, y - bottom)
                                : opaque_sample(s[IMAGE_SET_RIGHT], x - right, 0);
        return top_row      ? opaque_sample(s[IMAGE_SET_TOP], 0, y)
               : bottom_row ? opaque_sample(s[IMAGE_SET_BOTTOM], 0, y - bottom)
                            : opaque_sample(s[IMAGE_SET_MIDDLE], 0, 0);
    }
    case LAYOUT_HORIZONTAL:
    {
        const INT_S32 right = W - width_of(s[IMAGE_SET_RIGHT]);
        if (x < width_of(s[IMAGE_SET_LEFT]))
            return opaque_sample(s[IMAGE_SET_LEFT], x, y);
        if (x >= right)
            return opaque_sample(s[IMAGE_SET_RIGHT], x - right, y);
        return opaque_sample(s[IMAGE_SET_MIDDLE], 0, y);
    }
    case LAYOUT_VERTICAL:
    {
        const INT_S32 bottom = H - height_of(s[IMAGE_SET_BOTTOM]);
        if (y < height_of(s[IMAGE_SET_TOP]))
            return opaque_sample(s[IMAGE_SET_TOP], x, y);
        if (y >= bottom)
            return opaque_sample(s[IMAGE_SET_BOTTOM], x, y - bottom);
        return opaque_sample(s[IMAGE_SET_MIDDLE], x, 0);
    }
    case LAYOUT_SINGLE:
    {
        const IMAGE* single = s[IMAGE_SET_MIDDLE];
        // The same centring as the single case of draw_layout; layout has already ensured the
        // middle piece exists.
        return opaque_sample(single, x - (W - single->width) / 2, y - (H - single->height) / 2);
    }
    }
    return false;
}

// ---- Recolouring -------------------------------------------------------------

void IMAGE_SET::to_greyscale()
{
    // Each recolouring goes through the cache, which may replace the image held in the slot;
    // nothing happens without a cache.
    if (cache == nullptr)
        return;
    for (IMAGE*& image : images)
        if (image != nullptr)
            cache->to_greyscale(&image);
}

void IMAGE_SET::recolour(const ARGB_COLOUR* c)
{
    if (cache == nullptr)
        return;
    for (IMAGE*& image : images)
        if (image != nullptr)
            cache->recolour(&image, c);
}

void IMAGE_SET::colourise(const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green, const ARGB_COLOUR* for_blue)
{
    if (cache == nullptr)
        return;
    for (IMAGE*& image : images)
        if (image != nullptr)
            cache->colourise(&image, for_red, for_green, for_blue);
}

void IMAGE_SET::replace_colour(const ARGB_COLOUR* from, const ARGB_COLOUR* to)
{
    if (cache == nullptr)
        return;
    for (IMAGE*& image : images)
        if (image != nullptr)
            cache->replace_colour(&image, from, to);
}

INT_S16 frame_corner_size(const IMAGE* image, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2)
{
    (void)image;
    // A third of the shorter side: a frame from 0,0 to 29,59 gives 10 across and 20 down, so 10;
    // the image is not used.
    const INT_S32 across = ((INT_S32)x2 - x1 + 1) / 3;
    const INT_S32 down = ((INT_S32)y2 - y1 + 1) / 3;
    return (INT_S16)(across < down ? across : down);
}

// ---- Cutting an image into pieces ------------------------------------------------

namespace
{

// A rectangle of the source image and the name pattern its piece is saved under.
struct PIECE
{
    const char* format;
    INT_S32 x;
    INT_S32 y;
    INT_S32 w;
    INT_S32 h;
};

void save_pieces(IMAGE* source, const FOLDER& folder, const char* base_name, IMAGE::PIECE_SAVE_FUNCTION save,
                 const PIECE* pieces, size_t count)
{
    if (save == nullptr || base_name == nullptr)
        return;
    IMAGE piece;
    const ARGB_COLOUR transparent = 0;
    for (size_t i = 0; i < count; i++)
    {
        char name[IMAGE_SET_NAME_SIZE];
        // A piece whose name would be cut is skipped rather than saved under a wrong name.
        if (!print_name(name, pieces[i].format, base_name))
            continue;
        // One image is reused for every piece; it is cleared to transparent before the copy, and
        // it is handed to save even when create left it without pixels.
        piece.create((INT_S16)pieces[i].w, (INT_S16)pieces[i].h);
        if (piece.pixels != nullptr)
        {
            piece.clear(&transparent, 1);
            piece.copy_from(source, (INT_S16)pieces[i].x, (INT_S16)pieces[i].y, 0, 0, (INT_S16)pieces[i].w,
                            (INT_S16)pieces[i].h, 1);
        }
        save(&piece, folder, name);
    }
}

}   // namespace

void IMAGE::make_three_part_horizontal(const FOLDER& folder, const char* base_name, PIECE_SAVE_FUNCTION save)
{
    // Each side gets half the width and the single middle column lies between them. Example: width
    // 9 gives hw = 4, the left piece at columns 0 to 3, the middle at 4 and the right piece at 5
    // to 8.
    const INT_S32 hw = width / 2;
    const PIECE pieces[] = {
        {"%s_left.png", 0, 0, hw, height},
        {"%s_right.png", hw + 1, 0, hw, height},
        {"%s_mid.png", hw, 0, 1, height},
    };
    save_pieces(this, folder, base_name, save, pieces, sizeof pieces / sizeof pieces[0]);
}

void IMAGE::make_three_part_vertical(const FOLDER& folder, const char* base_name, PIECE_SAVE_FUNCTION save)
{
    // The same cut down the image: top and bottom halves around a middle row one pixel high.
    const INT_S32 hh = height / 2;
    const PIECE pieces[] = {
        {"%s_top.png", 0, 0, width, hh},
        {"%s_bottom.png", 0, hh + 1, width, hh},
        {"%s_mid.png", 0, hh, width, 1},
    };
    save_pieces(this, folder, base_name, save, pieces, sizeof pieces / sizeof pieces[0]);
}

void IMAGE::make_nine_part(const FOLDER& folder, const char* base_name, PIECE_SAVE_FUNCTION save)
{
    // Both cuts at once: for a 9 by 9 image, 4 by 4 corners, edges one pixel thick and a single
    // middle pixel at 4, 4.
    const INT_S32 hw = width / 2;
    const INT_S32 hh = height / 2;
    const PIECE pieces[] = {
        {"%s_top_left.png", 0, 0, hw, hh},
        {"%s_bottom_left.png", 0, hh + 1, hw, hh},
        {"%s_top_right.png", hw + 1, 0, hw, hh},
        {"%s_bottom_right.png", hw + 1, hh + 1, hw, hh},
        {"%s_mid_left.png", 0, hh, hw, 1},
        {"%s_mid_right.png", hw + 1, hh, hw, 1},
        {"%s_top_mid.png", hw, 0, 1, hh},
        {"%s_bottom_mid.png", hw, hh + 1, 1, hh},
        {"%s_mid_mid.png", hw, hh, 1, 1},
    };
    save_pieces(this, folder, base_name, save, pieces, sizeof pieces / sizeof pieces[0]);
}
