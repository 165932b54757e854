#pragma once
// MOVING_BACKGROUND: a view onto an image larger than itself that drifts back
// and forth over time. The horizontal offset runs a triangle wave 0 -> DX -> 0
// over one period; the vertical one runs a triangle wave of the same period
// that starts in the middle (DY/2 -> DY -> DY/2 -> 0 -> DY/2).
#include "core/folder.h"
#include "core/types.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"

class MOVING_BACKGROUND
{
public:
    // All fields 0 / null.
    MOVING_BACKGROUND();
    // init with these arguments.
    MOVING_BACKGROUND(INT_U16 x, INT_U16 y, IMAGE_CACHE* cache, const char* folder_text, const char* name,
                      INT_U16 view_width, INT_S16 view_height, INT_U32 period, INT_S16 image_width,
                      INT_S16 image_height);
    // Nothing: the owner calls destroy.
    ~MOVING_BACKGROUND() = default;
    MOVING_BACKGROUND(const MOVING_BACKGROUND&) = delete;
    MOVING_BACKGROUND& operator=(const MOVING_BACKGROUND&) = delete;

    // The image from the cache at image_width x image_height (each twice the
    // view's unless above 0); offsets (0, (image height - view height) / 2).
    // Returns the image, null when loading failed. Either init first gives back
    // the image of an earlier one (destroy).
    IMAGE* init(INT_U16 x, INT_U16 y, IMAGE_CACHE* cache, const char* folder_text, const char* name,
                INT_U16 view_width, INT_S16 view_height, INT_U32 period, INT_S16 image_width,
                INT_S16 image_height);
    // The same with an image of its own loaded with load_image; the image is
    // twice the view's height, and its width twice the view's unless
    // image_width is above 0. Returns the load's result.
    bool init_owned(INT_U16 x, INT_U16 y, const FOLDER& folder, const char* name, INT_U16 view_width,
                    INT_U16 view_height, INT_U32 period, INT_S16 image_width);
    // Moves the offsets for the current millisecond clock; true when either changed.
    bool step();
    // The visible part of the image onto the back buffer at (x, y).
    void draw();
    // Starts a new cycle now at offsets (0, DY / 2).
    void restart();
    // Gives the image back to its cache, or deletes the owned image.
    void destroy();

    INT_U16 x;               // where the view is drawn on the back buffer
    INT_U16 y;
    INT_U16 view_width;
    INT_U16 view_height;
    INT_U16 offset_x;        // the view's top-left corner inside the image
    INT_U16 offset_y;
    INT_U16 image_width;     // the size the image is loaded at
    INT_U16 image_height;
    INT_U32 period;          // ms per full cycle; 0: no motion
    INT_U32 start;           // clock value at which the current cycle began
    IMAGE* image;            // owned when cache is null, else holding one reference of the cache
    IMAGE_CACHE* cache;      // borrowed; null when the background owns the image

private:
    // The room the view has to move in each direction (0 when the image is
    // not larger than the view).
    [[nodiscard]] INT_S32 room_x() const;
    [[nodiscard]] INT_S32 room_y() const;
};
