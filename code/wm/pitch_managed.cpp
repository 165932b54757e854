// The football pitch over the page tool manager's image records.
#include "wm/pitch_managed.h"

#include <cstdio>
#include <cstring>

#include "ptm/ptm_app_info.h"
#include "ptm/ptm_resources.h"

namespace
{

// Frees the old string and stores a new copy. A null text becomes an empty string, so the field is
// never left null.
void replace_name(char** field, const char* text)
{
    delete[] *field;
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    *field = new char[n + 1];
    if (n > 0)
        std::memcpy(*field, text, n);
    (*field)[n] = 0;
}

// Negative counts become 0, so the builders see no images or frames.
INT_S16 not_negative(INT_S16 v)
{
    return v < 0 ? 0 : v;
}

// A copy of the whole image, pixels as they are.
void copy_image(IMAGE* to, const IMAGE* from)
{
    // The copy takes the source's size and all of its pixels.
    to->create(from->width, from->height);
    to->copy_from(from, 0, 0, 0, 0, from->width, from->height, 1);
}

}   // namespace

// The names stay null until set_names runs, and the counts start at 0.
WM_PM_FOOTBALL_PITCH::WM_PM_FOOTBALL_PITCH()
    : tile_name(nullptr), ball_name(nullptr), marker_name(nullptr), tile_marker_frames(0), tile_ball_frames(0),
      tile_ball_count(0), template_colour(0)
{
}

WM_PM_FOOTBALL_PITCH::~WM_PM_FOOTBALL_PITCH()
{
    delete[] tile_name;
    delete[] ball_name;
    delete[] marker_name;
}

// All three names are replaced even when an argument is null. The template colour is the one
// colourise recolours in marker templates.
void WM_PM_FOOTBALL_PITCH::set_names(const char* tile, const char* ball, INT_S16 ball_frames_in, INT_S16 ball_count,
                                     const char* marker, INT_S16 marker_frames_in)
{
    replace_name(&tile_name, tile);
    replace_name(&ball_name, ball);
    replace_name(&marker_name, marker);
    tile_ball_frames = not_negative(ball_frames_in);
    tile_ball_count = not_negative(ball_count);
    tile_marker_frames = not_negative(marker_frames_in);
    template_colour = colour_red_blue_swapped(default_colour);
}

// Returns null when there is no app, no name, no record or no pixel buffer, so callers need only
// one test.
const IMAGE* WM_PM_FOOTBALL_PITCH::find(const char* name)
{
    WM_PTM_APP_INFO* app = WM_PTM_APP_INFO::instance();
    if (app == nullptr || name == nullptr)
        return nullptr;
    const WM_PTM_IMAGE_INFO* record = app->find_image(name);
    if (record == nullptr || record->image == nullptr || record->image->pixels == nullptr)
        return nullptr;
    return record->image;
}

void WM_PM_FOOTBALL_PITCH::build_background()
{
    // Falls back to the generated texture when the tile is missing or empty, or when the pitch
    // image has no pixels.
    const IMAGE* tile = find(tile_name);
    if (tile == nullptr || tile->width < 1 || tile->height < 1 || pitch_image.pixels == nullptr)
    {
        WM_FOOTBALL_PITCH::build_background();
        return;
    }
    IMAGE* source = const_cast<IMAGE*>(tile);
    // Tiles are drawn from the top left in steps of the tile size; the right and bottom tiles are
    // cut off by the image edges.
    for (INT_S32 ty = 0; ty < pitch_image.height; ty += tile->height)
        for (INT_S32 tx = 0; tx < pitch_image.width; tx += tile->width)
            source->draw((INT_S16)tx, (INT_S16)ty, &pitch_image, 0);
}

void WM_PM_FOOTBALL_PITCH::build_ball_images()
{
    // ball_name is only null before set_names runs, so until then the drawn ball is used.
    if (ball_name == nullptr || WM_PTM_APP_INFO::instance() == nullptr)
    {
        WM_FOOTBALL_PITCH::build_ball_images();
        return;
    }
    destroy_ball_images();
    const INT_S32 count = tile_ball_count;
    if (count > 0)
        ball_images = new IMAGE[count];
    ball_image_count = (INT_S16)count;
    INT_S32 loaded = 0;
    // The names are ball_name followed by 1 to count, so "ball" gives "ball1", "ball2" and so on.
    for (INT_S32 i = 1; i <= count; i++)
    {
        char name[256];
        std::snprintf(name, sizeof name, "%s%d", ball_name, (int)i);
        const IMAGE* found = find(name);
        if (found == nullptr)
            continue;
        copy_image(&ball_images[i - 1], found);
        // ball_size ends up as the height of the tallest image loaded.
        if (i == 1 || found->height > settings.ball_size)
            settings.ball_size = found->height;
        loaded++;
    }
    // One image missing from the series is enough for the drawn ball.
    if (count > 0 && loaded == count)
        ball_frames = tile_ball_frames;
    else
        WM_FOOTBALL_PITCH::build_ball_images();
}

void WM_PM_FOOTBALL_PITCH::build_marker_images()
{
    const IMAGE* marker_template = find(marker_name);
    if (marker_template == nullptr)
    {
        WM_FOOTBALL_PITCH::build_marker_images();
        return;
    }
    // All four colour sets are recoloured from the same template, in their fill and secondary
    // colours.
    for (INT_S32 k = 0; k < 4; k++)
    {
        copy_image(&marker_images[k], marker_template);
        marker_images[k].colourise(&settings.colour_sets[k][PITCH_FILL], &settings.colour_sets[k][PITCH_SECONDARY],
                                   &template_colour, 1);
    }
    // The marker size follows the template's height, and the frame count comes from set_names.
    settings.marker_size = marker_template->height;
    marker_frames = tile_marker_frames;
}
