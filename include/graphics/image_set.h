#pragma once
// IMAGE_SET: the skin of a widget. Up to twelve cached images loaded from one
// base name draw a frame of any size: nine pieces (corners, edges, middle), three
// pieces side by side or one above the other, or one image, with three optional
// overlays. Corners keep their size, edges and middle are tiled, and pieces
// shrink when the frame is smaller than the corners. Drawing goes through a
// composed image that is reused while the size stays the same.
#include "core/folder.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"

// Slot indices (the array is 0-based; names are printed from the base name).
enum : INT_U8
{
    IMAGE_SET_LEFT = 0,           // "%s_mid_left" / "%s_left"
    IMAGE_SET_MIDDLE = 1,         // "%s_mid_mid" / "%s_mid" / the base name alone
    IMAGE_SET_RIGHT = 2,          // "%s_mid_right" / "%s_right"
    IMAGE_SET_TOP = 3,            // "%s_top_mid" / "%s_top"
    IMAGE_SET_BOTTOM = 4,         // "%s_bottom_mid" / "%s_bottom"
    IMAGE_SET_TOP_LEFT = 5,       // "%s_top_left"
    IMAGE_SET_TOP_RIGHT = 6,      // "%s_top_right"
    IMAGE_SET_BOTTOM_LEFT = 7,    // "%s_bottom_left"
    IMAGE_SET_BOTTOM_RIGHT = 8,   // "%s_bottom_right"
    IMAGE_SET_CENTRED_OVERLAY = 9,   // "%s_colay"
    IMAGE_SET_SCALED_OVERLAY = 10,   // "%s_solay"
    IMAGE_SET_TILED_OVERLAY = 11,    // "%s_tolay"
    IMAGE_SET_SLOTS = 12,
};

// Size of the buffer piece names are printed into; a name that does not fit is
// treated as a missing piece.
constexpr INT_S32 IMAGE_SET_NAME_SIZE = 256;

// 1 for the whole run: image sets draw through their composed image. While 0,
// every drawing goes straight to the target.
extern INT_U8 compose_image_sets;

class IMAGE_SET
{
public:
    // An empty set bound to the global cache.
    IMAGE_SET();
    // An empty set bound to a cache (null: a set that neither loads nor clears).
    explicit IMAGE_SET(IMAGE_CACHE* image_cache);
    // Deletes the composed image only: the owner calls clear before the set goes,
    // while the cache is still there.
    ~IMAGE_SET();
    IMAGE_SET(const IMAGE_SET&) = delete;
    IMAGE_SET& operator=(const IMAGE_SET&) = delete;

    // Releases what the set holds and loads the set named by base_name; true when
    // the chosen layout is complete (found pieces stay when it is not). flags are
    // those of IMAGE_CACHE::get_image.
    bool load(const char* folder_text, const char* base_name, INT_U8 flags);
    bool load_from_path(const FOLDER& folder, const char* base_name, INT_U8 flags);
    // Releases the twelve images, empties the slots and deletes the composed image.
    void clear();
    // clear, then one more reference on each of the source's images in the same
    // slots. Cache, composed image, offsets and flags are not copied.
    void copy(const IMAGE_SET* source);
    // Whether the middle slot is filled.
    [[nodiscard]] bool is_loaded() const;

    // Draws the set as a frame over the inclusive rectangle. A null target is the
    // back buffer of the rectangle's screen; a target without pixels (no window
    // yet) is left alone, nothing composed. A rectangle larger than a decoded
    // image may be (IMAGE_FILE_MAX_PIXELS) draws nothing, here and in draw_into. mode is that of IMAGE::copy_from.
    // direct set (or compose_image_sets 0) draws straight into the target.
    void draw(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 stretch, IMAGE* target, INT_S32 mode,
              INT_U8 direct);
    // The layout alone, every piece in mode 3 (alpha multiply), no overlays: cuts
    // the target's alpha to the frame's shape.
    void draw_into(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 stretch, IMAGE* target);
    // Whether the frame drawn at width x height at (0, 0), with the pieces at
    // their current sizes, has a non-transparent pixel at (x, y).
    [[nodiscard]] bool is_opaque_at(INT_S16 x, INT_S16 y, INT_S16 width, INT_S16 height) const;

    // The cache's transform on every filled slot, each becoming a private copy.
    void to_greyscale();
    void recolour(const ARGB_COLOUR* c);
    void colourise(const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green, const ARGB_COLOUR* for_blue);
    void replace_colour(const ARGB_COLOUR* from, const ARGB_COLOUR* to);

    IMAGE_CACHE* cache;                   // borrowed
    IMAGE* images[IMAGE_SET_SLOTS];       // each null or holding one cache reference owned by the set
    IMAGE* composed;                      // owned, null until the first composed drawing
    INT_S16 overlay_x;                    // overlay offsets
    INT_S16 overlay_y;
    INT_U8 recompose;                     // the next drawing rebuilds the composed image
    INT_U8 copy_on_scale;                 // force-copy flag of the drawing's get_scaled calls

private:
    enum LAYOUT
    {
        LAYOUT_NONE,
        LAYOUT_NINE,
        LAYOUT_HORIZONTAL,
        LAYOUT_VERTICAL,
        LAYOUT_SINGLE,
    };
    [[nodiscard]] LAYOUT layout() const;
    bool load_slot(INT_U8 slot, const char* folder_text, const char* format, const char* base_name,
                   INT_U8 flags);
    void scale_slot(INT_U8 slot, INT_U16 width, INT_U16 height);
    void draw_layout(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_U8 stretch, IMAGE* target,
                     INT_S32 mode);
    void draw_overlays(INT_S16 x1, INT_S16 y1, INT_S16 w, INT_S16 h, INT_U8 stretch, IMAGE* target);
};

// The corner size the frame painters use: the smaller of a third of the
// rectangle's width and of its height (signed division); the image is unused.
INT_S16 frame_corner_size(const IMAGE* image, INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
