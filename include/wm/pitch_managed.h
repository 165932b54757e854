#pragma once
// WM_PM_FOOTBALL_PITCH: the football pitch whose grass, ball and markers come
// from named images of the page tool manager: a grass tile repeated over the
// pitch, a numbered series of ball images ("<ball name>1", "<ball name>2",
// ...) and one marker template recoloured for each colour set (its red
// channel carries the fill colour, green the secondary colour, blue the
// template colour). Whatever is not found falls back to the drawn versions.
#include "core/types.h"
#include "graphics/colour.h"
#include "wm/pitch.h"

class WM_PM_FOOTBALL_PITCH : public WM_FOOTBALL_PITCH
{
public:
    WM_PM_FOOTBALL_PITCH();
    // Frees the three names, then the pitch.
    ~WM_PM_FOOTBALL_PITCH() override;

    // Copies of the names (null stores an empty text; earlier copies are
    // replaced), the counts with negatives raised to 0, and the toolkit's
    // default colour as template_colour. The next relayout (or init) uses them.
    void set_names(const char* tile, const char* ball, INT_S16 ball_frames_in, INT_S16 ball_count,
                   const char* marker, INT_S16 marker_frames_in);

    // Overrides.
    void build_background() override;
    void build_ball_images() override;
    void build_marker_images() override;

    // Fields, in order.
    char* tile_name;             // owned (new[]), or null before set_names
    char* ball_name;             // owned (new[]), or null before set_names
    char* marker_name;           // owned (new[]), or null before set_names
    INT_S16 tile_marker_frames;
    INT_S16 tile_ball_frames;
    INT_S16 tile_ball_count;
    ARGB_COLOUR template_colour;

private:
    // The loaded image of the page tool manager's image record of that name,
    // or null (no page tool manager, no such record, nothing loaded).
    static const IMAGE* find(const char* name);
};
