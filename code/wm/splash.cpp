// The splash screen page: show_splash / show_splash_layout request it,
// splash_draw paints the picture into the background of screen 0 and
// splash_tick ends it after its seconds or at a click.
#include "wm/splash.h"

#include <cstring>
#include <ctime>
#include <new>

#include "core/folder.h"
#include "core/seams.h"
#include "graphics/image_cache.h"
#include "graphics/image_file.h"
#include "graphics/text.h"
#include "platform/linux/event_pump.h"
#include "platform/linux/window.h"
#include "wm/redraw.h"

namespace
{

// Built on first use, so a splash shown from another file's static object
// finds it constructed.
IMAGE& splash_image_instance()
{
    // A function-local static pointer to a heap object, so no destructor runs for the image at
    // program exit.
    static IMAGE* image = new IMAGE();
    return *image;
}

// A 0×0 image is the no-splash state; show_splash tests width and height for it.
void empty_splash_image()
{
    splash_image.create(0, 0);
}

// Copies an image whole into splash_image (its size and its pixels).
void copy_into_splash(const IMAGE* source)
{
    // If create did not give the requested size, the splash is emptied rather than copied into an
    // image of the wrong size.
    splash_image.create(source->width, source->height);
    if (splash_image.width != source->width || splash_image.height != source->height)
    {
        empty_splash_image();
        return;
    }
    splash_image.copy_from(source, 0, 0, 0, 0, source->width, source->height, 1);
}

void request_splash_page(WM_PAGE_MANAGER* manager, INT_U32 entry_duration, INT_U32 exit_duration)
{
    // An entry duration of 0 turns off the first-page fade and leaves the manager's transition
    // duration unchanged.
    manager->fade_in_first_page = entry_duration != 0;
    if (entry_duration != 0)
        manager->transition_duration = entry_duration;
    // Kept for splash_tick, which applies it when the splash ends.
    splash_exit_duration = exit_duration;
    // The splash replaces the current page, with splash_draw painting it and splash_tick deciding
    // when it ends.
    manager->request_page(manager->current_index, splash_draw, nullptr, nullptr, splash_tick, 0, 0, nullptr);
}

// time () through the wall-clock seam.
INT_U32 wall_second()
{
    // A wall_clock set in marn_seams takes the place of time(); both count whole seconds.
    return (INT_U32)(marn_seams.wall_clock != nullptr ? marn_seams.wall_clock() : time(nullptr));
}

INT_S16 screen_width()
{
    return (INT_S16)get_screen_width(0);
}

INT_S16 screen_height()
{
    return (INT_S16)get_screen_height(0);
}

}   // namespace

IMAGE& splash_image = splash_image_instance();
SPLASH_END_CALLBACK splash_end_callback = nullptr;
INT_U32 splash_seconds = 0;
INT_U32 splash_exit_duration = 0;
SPLASH_FRAME_CALLBACK splash_frame_callback = nullptr;
char splash_label[SPLASH_LABEL_SIZE] = "";
INT_S16 splash_label_x = 0;
INT_S16 splash_label_y = 0;
INT_U32 splash_label_colour = 0;
INT_S8 splash_label_font = 0;
INT_S16 splash_label_char_width = 0;
INT_S16 splash_label_char_height = 0;
// Zero means the countdown has not started; splash_tick sets it on its first call.
INT_U32 splash_end_time = 0;
// Set by splash_tick after its first running tick, so at least one frame callback runs before the
// splash can end.
INT_U8 splash_started = 0;

void show_splash(WM_PAGE_MANAGER* manager, const char* folder_path, const char* file_name,
                 SPLASH_END_CALLBACK end_callback, INT_U32 seconds, INT_U32 entry_duration, INT_U32 exit_duration,
                 INT_U8 fit)
{
    // Emptied first so that a failed load never shows an earlier picture.
    empty_splash_image();
    splash_end_callback = end_callback;
    splash_seconds = seconds;
    // A second splash in the same run waits its own time.
    splash_end_time = 0;
    splash_started = 0;

    // With fit, the image is requested at screen size; without it both sizes are -1, which reach
    // the cache as INT_U16 values.
    INT_S16 want_width = fit ? screen_width() : -1;
    INT_S16 want_height = fit ? screen_height() : -1;
    IMAGE_CACHE* cache = global_image_cache();
    IMAGE* cached = nullptr;
    if (cache != nullptr && file_name != nullptr)
        cached = cache->get_image_from_path(folder_path != nullptr ? folder_path : "", file_name,
                                            (INT_U16)want_width, (INT_U16)want_height, 8);
    if (cached != nullptr)
    {
        copy_into_splash(cached);
        // The cache entry is released only after its pixels have been copied into splash_image.
        cache->release(cache->entry_of(cached));
    }
    else if (file_name != nullptr)
    {
        // Reached when there is no cache or the cache returned nothing; loads straight from the
        // folder.
        FOLDER folder;
        bool found = folder.set_path(folder_path != nullptr ? folder_path : "");
        if (!found || !load_image(&splash_image, folder, file_name, want_width, want_height))
            empty_splash_image();
    }

    // Any failure ends the splash at once: the end callback still runs, so the caller's
    // continuation is not lost.
    if (splash_image.width <= 0 || splash_image.height <= 0 || splash_image.pixels == nullptr || manager == nullptr)
    {
        empty_splash_image();
        if (splash_end_callback != nullptr)
            splash_end_callback();
        return;
    }
    request_splash_page(manager, entry_duration, exit_duration);
}

void show_splash_layout(WM_PAGE_MANAGER* manager, SPLASH_ITEM* items, INT_S32 count, const ARGB_COLOUR*,
                        SPLASH_END_CALLBACK end_callback, INT_U32 seconds, INT_U32 entry_duration,
                        INT_U32 exit_duration)
{
    splash_end_callback = end_callback;
    splash_seconds = seconds;
    splash_end_time = 0;
    splash_started = 0;
    if (manager == nullptr)
        return;
    INT_S16 sw = screen_width(), sh = screen_height();

    // The composition starts from the current background of screen 0.
    if (manager->area_count > 0)
        manager->areas[0].invalidate_screen();
    IMAGE& background = manager->screen_images[0];
    background.create(sw, sh);
    // Every item is composed on top of this copy of the current background.
    copy_into_splash(&background);

    // LEFT wins over RIGHT and TOP over BOTTOM. With screen width 800, item width 200 and margin
    // 10: right gives 800-1-200-10 = 589, and centred gives 300.
    for (INT_S32 i = 0; items != nullptr && i < count; i++)
    {
        SPLASH_ITEM& item = items[i];
        // Items whose image has zero width are skipped.
        if (item.image.width == 0)
            continue;
        INT_S32 w = item.image.width, h = item.image.height;
        INT_S32 x, y;
        if (item.flags & SPLASH_LEFT)
            x = item.margin;
        else if (item.flags & SPLASH_RIGHT)
            x = sw - 1 - w - item.margin;
        else
            x = (sw - w) / 2;
        if (item.flags & SPLASH_TOP)
            y = item.margin;
        else if (item.flags & SPLASH_BOTTOM)
            y = sh - 1 - h - item.margin;
        else
            y = (sh - h) / 2;
        // The backing box is drawn only for a colour with nonzero alpha and runs to x+w and y+h
        // inclusive.
        if (colour_alpha(item.background) != 0)
        {
            ARGB_COLOUR fill = item.background;
            splash_image.fill_rect((INT_S16)x, (INT_S16)y, (INT_S16)(x + w), (INT_S16)(y + h), &fill, 0);
        }
        item.image.draw((INT_S16)x, (INT_S16)y, &splash_image, 0);
    }
    request_splash_page(manager, entry_duration, exit_duration);
}

void set_splash_callback(SPLASH_FRAME_CALLBACK callback)
{
    splash_frame_callback = callback;
}

void set_splash_label(INT_S16 x, INT_S16 y, const char* text, const ARGB_COLOUR* colour, INT_S8 font,
                      INT_S16 char_width, INT_S16 char_height)
{
    // Cleared first so that null text removes the label; longer text is cut to SPLASH_LABEL_SIZE-1
    // characters and terminated.
    splash_label[0] = 0;
    if (text != nullptr)
    {
        strncpy(splash_label, text, SPLASH_LABEL_SIZE - 1);
        splash_label[SPLASH_LABEL_SIZE - 1] = 0;
    }
    splash_label_colour = colour != nullptr ? *colour : 0;
    splash_label_font = font;
    splash_label_char_width = char_width;
    splash_label_char_height = char_height;
    // -1 centres the label: a 120-pixel-wide text on an 800-pixel screen starts at 340. A
    // char_height of -1 takes the height from the drawing target, or 0 without one.
    if (x == -1)
    {
        INT_S32 w = text_width(drawing_target, (INT_U8)font, (INT_U16)char_width, (INT_U16)char_height,
                               splash_label, (INT_U32)-1, 0);
        x = (INT_S16)((screen_width() - w) / 2);
    }
    if (y == -1)
    {
        INT_S32 h = char_height;
        if (h == -1)
            h = drawing_target != nullptr ? drawing_target->char_height : 0;
        y = (INT_S16)((screen_height() - h) / 2);
    }
    splash_label_x = x;
    splash_label_y = y;
}

void splash_draw(WM_PAGE_MANAGER* manager)
{
    if (manager == nullptr)
        return;
    INT_S16 sw = screen_width(), sh = screen_height();
    // An image larger than the screen gets a negative offset and is centred with its edges cut
    // off.
    INT_S16 cx = (INT_S16)((sw - splash_image.width) / 2);
    INT_S16 cy = (INT_S16)((sh - splash_image.height) / 2);

    if (manager->area_count > 0)
        manager->areas[0].invalidate_screen();
    IMAGE& background = manager->screen_images[0];
    // The background is cleared to black only when it had no width before, so an existing
    // background shows around a smaller splash.
    bool had_width = background.width != 0;
    background.create(sw, sh);
    if (!had_width)
    {
        ARGB_COLOUR black = 0xFF000000;
        background.clear(&black, 1);
    }
    splash_image.draw(cx, cy, &background, 0);

    // The label is drawn after the picture, so it lies on top.
    if (splash_label[0] != 0)
    {
        if (manager->area_count > 0)
            manager->areas[0].invalidate_screen();
        ARGB_COLOUR text_colour = splash_label_colour, none = 0;
        draw_text(&background, splash_label_x, splash_label_y, &text_colour, &none, &none, splash_label_font,
                  (INT_U16)splash_label_char_width, (INT_U16)splash_label_char_height, splash_label, 0, -1, 0);
    }
}

ACTION_CODE splash_tick()
{
    MOUSE_INFO mouse;
    INT_U32 now = wall_second();
    // The first tick only starts the countdown. With 3 seconds starting at 100, ticks up to and
    // including 103 keep the splash, and the first tick at 104 or later ends it.
    if (splash_end_time == 0)
    {
        splash_end_time = now + splash_seconds;
        return 0;
    }
    if (!splash_started || now <= splash_end_time)
    {
        if (splash_frame_callback != nullptr)
            splash_frame_callback();
        // A left click moves the end into the past, so the next tick ends the splash.
        if (mouse_buttons & 1)
            splash_end_time = now - 1;
        splash_started = 1;
        return 0;
    }
    // Ending empties the image before the end callback runs. The callback's code becomes the
    // tick's result, and the stored exit duration sets the global page manager's transition.
    empty_splash_image();
    ACTION_CODE code = splash_end_callback != nullptr ? splash_end_callback() : 0;
    if (splash_exit_duration != 0 && page_manager != nullptr)
        page_manager->transition_duration = splash_exit_duration;
    return code;
}
