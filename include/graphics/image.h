#pragma once
// The library's 32-bit software image: every widget, the text renderer, the
// image files and the image cache draw into one, and the window's back buffer is
// one. Coordinates are drawing coordinates with inclusive bounds; the pixel at
// (x, y) is word (y - origin_y) * stride + (x - origin_x).
//
// Drawing happens only inside the clip rectangle and only while the clip is
// usable (clip_enabled set and no clip field -1). Every drawing operation unions
// what it touched into the dirty rectangle; its consumer reads the four fields
// and sets them back to -1.
#include "core/data_device.h"
#include "core/types.h"
#include "graphics/colour.h"

class IMAGE_CACHE_ENTRY;
class DATA_FILE;
class FOLDER;
class TEXT_FILE;

// Grey is the plain average of red, green and blue when set, otherwise the
// weighted sum. The library never changes it.
extern INT_U8 greyscale_average;   // 0

// An inclusive rectangle in drawing coordinates; right < left or bottom < top
// when it holds nothing.
struct IMAGE_AREA
{
    INT_S32 left, top, right, bottom;
    bool empty() const { return left > right || top > bottom; }
};

// A source array compiled into the program: byte 0 version, bytes 1-2 width and
// 3-4 height (high byte first), then width x height pixels as blue, green, red,
// alpha, rows top first.
typedef INT_U8 EMBEDDED_IMAGE;

class IMAGE : public DATA_DEVICE_CLIENT
{
public:
    // An empty image: init (-1, -1).
    IMAGE();
    // Frees the pixel array.
    ~IMAGE() override;

    IMAGE(const IMAGE&) = delete;
    IMAGE& operator=(const IMAGE&) = delete;

    // Every field back to its default (freeing any pixels first), then create.
    void init(INT_S16 width, INT_S16 height);
    // Gives the image a size. A locked image is left alone. The same size keeps
    // the pixels, marks the whole image dirty and resets the clip to the whole
    // image. A size below 1 empties the image (clip fields -1, clip_enabled 1).
    // Any other size gets transparent black pixels, the old extent marked dirty,
    // the clip set to the whole image and enabled. Fatal error 0x20 when the
    // pixel array cannot be allocated or its size cannot be represented.
    void create(INT_S16 width, INT_S16 height);

    // Unions a rectangle (corners in any order, clamped into the image) into the
    // dirty rectangle.
    void mark_dirty(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
    // Sets the clip to the rectangle clamped into the image; corners in any order.
    // clip_enabled is left as it is.
    void set_clip(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
    // Narrows the clip to its intersection with the rectangle (clamped into the
    // image); all four clip fields become -1 when they do not overlap.
    void intersect_clip(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2);
    // Whether drawing is allowed: clip_enabled set and no clip field -1.
    [[nodiscard]] bool clip_usable() const;
    // The clip rectangle limited to the image, empty while a clip field is -1.
    // Pixels inside it are inside the array even when the clip fields were
    // written directly.
    [[nodiscard]] IMAGE_AREA clip_area() const;

    // Stores the colour without blending: whole set, into every pixel whatever
    // the clip (the clip fields and clip_enabled are kept); whole 0, into the clip
    // rectangle when the clip is usable. Only the clip, by design: a caller
    // clearing a whole image passes whole 1.
    void clear(const ARGB_COLOUR* c, INT_U8 whole);
    // Stores the colour into every pixel inside the clip when the clip is usable.
    void fill(const ARGB_COLOUR* c);
    // fill_rect_unchecked when the clip is usable.
    void fill_rect(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_U8 blend);
    // Fills the rectangle (corners in any order) limited to the clip rectangle,
    // whatever clip_enabled says: blend 0 stores the colour word, blend set
    // applies blend_pixel. Fatal error 0x02 when the image has no pixels; does
    // nothing while a clip field is -1. The colour word is read again for every
    // pixel, so a colour inside this image's own pixels is honoured as it changes.
    void fill_rect_unchecked(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c,
                             INT_U8 blend);

    // Copying between images. A null target or source means the back buffer of
    // window 0 (get_back_buffer); with none, or with this image itself, nothing
    // happens.
    void copy_from(const IMAGE* source, INT_S16 sx, INT_S16 sy, INT_S16 dx, INT_S16 dy, INT_S16 w, INT_S16 h,
                   INT_S32 mode);
    void draw(INT_S16 x, INT_S16 y, IMAGE* target, INT_S32 mode);
    void draw_part(INT_S16 dx, INT_S16 dy, INT_S16 sx, INT_S16 sy, INT_S16 w, INT_S16 h, IMAGE* target,
                   INT_S32 mode);
    void grab(INT_S16 x, INT_S16 y, IMAGE* source, INT_S32 mode);

    // Resizes in place honouring keep_aspect, max_width and max_height; 0xFFFF in
    // a dimension keeps it. A locked image is left alone, and so is every image
    // asked for a size the decoders would refuse (image_file_size_fits: a side
    // or its stride above 32767, an area above IMAGE_FILE_MAX_PIXELS).
    void scale(INT_U16 width, INT_U16 height, bool smooth);

    // Lines, outlines and rounded boxes.
    void draw_line(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_S16 thickness,
                   INT_U8 blend);
    void draw_line_unchecked(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c,
                             INT_S16 thickness, INT_U8 blend);
    void draw_box(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c);
    void draw_box_sides(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_U8 sides);
    void draw_frame(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_S16 thickness,
                    INT_U8 sides);
    void draw_circle_quarters(INT_S16 x, INT_S16 y, INT_U16 radius, INT_U8 corner, const ARGB_COLOUR* c);
    void draw_rounded_box(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* c, INT_U16 radius,
                          INT_U8 corners);

    // Gradients and darkening.
    void gradient_vertical(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* top,
                           const ARGB_COLOUR* bottom, INT_U8 blend);
    void gradient_horizontal(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, const ARGB_COLOUR* left,
                             const ARGB_COLOUR* right, INT_U8 blend);
    void scale_brightness(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 percent);

    // Pixel transforms.
    void flip_vertical();
    void flip_horizontal();
    void rotate_radians(FLOAT_32 angle);
    void rotate(FLOAT_32 degrees);
    void fill_transparent(const ARGB_COLOUR* c, INT_U8 max_alpha);
    void replace_colour(const ARGB_COLOUR* from, const ARGB_COLOUR* to, INT_U8 rgb_only);
    void set_alpha(INT_U8 alpha, INT_U8 multiply, INT_U8 visible_only);
    void colourise(const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green, const ARGB_COLOUR* for_blue,
                   INT_U8 keep_alpha);
    void recolour(const ARGB_COLOUR* c);
    void to_greyscale();

    // Circles, discs, shadows and gradient boxes with rounded corners.
    void draw_shaded(INT_S16 cx, INT_S16 cy, INT_S16 radius, ARGB_COLOUR* c, INT_S16 percent, INT_S32 mode,
                     INT_S16 thickness, INT_U8 smooth);
    void draw_gradient_box(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2, INT_S16 radius, INT_U8 corners,
                           const ARGB_COLOUR* c1, const ARGB_COLOUR* c2, INT_S8 percent, INT_S32 mode);

    // Image files. The raw image record is the image's data-device form.
    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;
    bool load_raw_file(const FOLDER& folder, const char* name);
    bool from_c_array(const EMBEDDED_IMAGE* array);
    void export_c_array(TEXT_FILE* file, const char* array_name);
    bool load_png_data(DATA_FILE* file);
    bool load_png(const FOLDER& folder, const char* name);
    bool save_png(DATA_FILE* file);
    bool load_jpeg_data(DATA_FILE* file, INT_S16 width, INT_S16 height);
    bool load_jpeg(const FOLDER& folder, const char* name, INT_S16 width, INT_S16 height);
    bool load_jpeg_memory(const INT_U8* data, INT_S32 length, INT_S16 width, INT_S16 height);
    bool save_jpeg(DATA_FILE* file, INT_U8 quality, INT_U8 progressive);
    bool load_pcx_data(DATA_DEVICE* device);
    bool load_pcx(const FOLDER& folder, const char* name);
    bool save_pcx(DATA_DEVICE* device);
    void export_pixels(void* destination, INT_U16 pitch, INT_S8 direction, INT_U8 layout, INT_U8 rotate);

    // Cutting the image into the piece files of an image set: each piece is
    // handed with its file name ("<base>_left.png", ...) to save, whose result
    // is ignored.
    typedef bool (*PIECE_SAVE_FUNCTION)(IMAGE* piece, const FOLDER& folder, const char* name);
    void make_three_part_horizontal(const FOLDER& folder, const char* base_name, PIECE_SAVE_FUNCTION save);
    void make_three_part_vertical(const FOLDER& folder, const char* base_name, PIECE_SAVE_FUNCTION save);
    void make_nine_part(const FOLDER& folder, const char* base_name, PIECE_SAVE_FUNCTION save);

    // Fields, in record order.
    INT_S16 origin_x;
    INT_S16 origin_y;
    INT_S16 height;         // rows in use (stored before the width)
    INT_S16 width;          // pixels per row in use
    INT_S16 stride;         // pixels from the start of one row to the next
    INT_S16 extra_rows;     // further rows allocated below the last one in use
    INT_S16 alignment;      // stride rounding unit: <= 0 even, 1 none, >= 2 a multiple of it
    ARGB_COLOUR* pixels;    // owned; (height + extra_rows) * stride words, null when empty
    INT_U8 locked;          // create and scale leave the image untouched
    INT_S16 clip_left;      // the clip rectangle, inclusive; -1 means none
    INT_S16 clip_right;
    INT_S16 clip_top;
    INT_S16 clip_bottom;
    INT_U8 clip_enabled;    // drawing is allowed only while set
    INT_U8 keep_aspect;     // scale keeps the width:height ratio
    INT_U8 font;            // font slot for text calls that pass 255
    INT_U16 char_width;     // character size for text calls that pass 0xFFFF
    INT_U16 char_height;
    INT_S16 dirty_left;     // the dirty rectangle, inclusive; all -1 when clean
    INT_S16 dirty_right;
    INT_S16 dirty_top;
    INT_S16 dirty_bottom;
    INT_U16 max_width;      // largest size scale produces; 0: no limit
    INT_U16 max_height;
    IMAGE_CACHE_ENTRY* cache_entry;   // borrowed: the cache entry that holds this image, or null

private:
    void free_pixels();
    // The rectangle with its corners ordered, each clamped into the image.
    IMAGE_AREA clamped_area(INT_S16 x1, INT_S16 y1, INT_S16 x2, INT_S16 y2) const;
    void set_whole_clip();
};
