// The style set record: reset values, copying, state images, the text style
// word, rescaling and the global default sets.
#include "wm/style_set.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "graphics/text.h"
#include "wm/redraw.h"
#include "wm/screen_object.h"

// Keeps a window-manager style record and the operations on it: resetting it to fixed values, deep
// copying, loading per-state images, turning style flags into text drawing flags, and rescaling
// gaps and font sizes when the owner changes size. The record owns its name, its image_filename
// and every non-null state image, and releases them through free_images and the destructor. Four
// global default sets sit in raw storage that a counted WM_STYLE_SET_LIFETIME builds and destroys,
// so one must exist before any default set is used. Each format's index is the state_images slot
// it fills: load_images substitutes image_filename for %s, so base "btn" gives "btn_over" for slot
// 4.
const char* const style_image_formats[STYLE_IMAGE_SLOTS] = {
    "%s",
    "%s_up",
    "%s_down",
    "%s_disabled",
    "%s_over",
    "%s_active_up",
    "%s_active_down",
    "%s_active_disabled",
    "%s_active_over",
    "%s_highlighted",
    "%s_over_highlighted",
    "%s_alternate",
    "%s_flashing",
    "%s_dragging",
    "%s_bg",
    "%s_empty",
    "%s_full",
    "%s_bar",
    "%s_bar_disabled",
    "%s_bar_over",
    "%s_slider_up",
    "%s_slider_down",
    "%s_slider_disabled",
    "%s_slider_over",
    "%s_less_up",
    "%s_less_down",
    "%s_less_disabled",
    "%s_less_over",
    "%s_more_up",
    "%s_more_down",
    "%s_more_disabled",
    "%s_more_over",
};

// Passed unchanged as the flags of every IMAGE_SET::load call in load_images.
INT_U8 style_image_load_flags = 1;
INT_U8 default_button_style_filled = 0;
INT_U8 default_dialog_styles_filled = 0;

namespace
{

// A copy made with new[]; null for null or empty text, or when memory runs out.
char* owned_copy(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    const size_t length = strlen(text);
    // With nothrow, running out of memory gives null, which the setters then store, clearing the
    // field instead of throwing.
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr)
        memcpy(copy, text, length + 1);
    return copy;
}

// Storage for one default set, constant-initialised so that the references
// below are bound before any static constructor runs; the set itself is built
// by the first WM_STYLE_SET_LIFETIME.
struct DEFAULT_SLOT
{
    // Inside a union the set is neither constructed nor destroyed on its own; only the placement
    // new and the explicit destructor calls in WM_STYLE_SET_LIFETIME do that.
    union
    {
        char unused;
        WM_STYLE_SET set;
    };
    constexpr DEFAULT_SLOT() : unused(0) {}
    // Needed because a union member with a non-trivial destructor removes the implicit destructor;
    // the empty body leaves the set to the lifetime counter.
    ~DEFAULT_SLOT() {}
};

DEFAULT_SLOT button_slot;
DEFAULT_SLOT frame_slot;
DEFAULT_SLOT title_slot;
DEFAULT_SLOT contents_slot;
// Number of live WM_STYLE_SET_LIFETIME objects; the four sets exist only while it is above zero.
INT_S32 lifetime_count = 0;

// The rescale rule for one pair of gaps along one axis. L and R are the gaps
// as signed numbers, W and W2 the old and new sizes, f the factor W2 / W.
// Products go through 64 bits; the low 16 bits are stored.
struct AXIS
{
    INT_U16* low_gap;
    INT_U16* high_gap;
    // retain_size keeps the inner span W - L - R, and retain_low and retain_high keep the matching
    // gap.
    bool retain_size, retain_low, retain_high;
};

// False for the INFINITY that rescale uses when an old size is 0, and for NaN.
bool usable(long double factor) { return std::isfinite(factor); }

// Keeps the two's-complement low half, so -3 is stored as 0xFFFD and 70000 wraps to 4464.
INT_U16 low16(INT_S64 value) { return (INT_U16)((INT_U64)value & 0xFFFF); }

// q x factor truncated toward zero, unless q is unset or the factor is infinite.
void scale_by_factor(INT_U16* q, long double factor)
{
    // The gap is read as signed before scaling: 10 x 1.5 gives 15, and 7 x 0.5 gives 3.
    if (*q == 0xFFFF || !usable(factor))
        return;
    *q = low16((INT_S64)((long double)(INT_S16)*q * factor));
}

// q x numerator / divisor (64-bit, truncating), unless q is unset or the divisor 0.
void scale_by_ratio(INT_U16* q, INT_S64 numerator, INT_S64 divisor)
{
    // For example, 10 x 150 / 100 gives 15; a zero divisor, as when both gaps are 0 with the size
    // retained, leaves q as it was.
    if (*q == 0xFFFF || divisor == 0)
        return;
    *q = low16((INT_S16)*q * numerator / divisor);
}

void rescale_axis(const AXIS& a, INT_S16 old_size, INT_S16 new_size, long double factor)
{
    // Both gaps and the span K are taken before either gap changes, so every ratio below uses the
    // old values.
    const INT_S64 L = (INT_S16)*a.low_gap;
    const INT_S64 R = (INT_S16)*a.high_gap;
    const INT_S64 W = old_size;
    const INT_S64 W2 = new_size;
    const INT_S64 K = W - L - R;
    // With both gaps retained nothing moves, whatever the size flag says.
    if (a.retain_low && a.retain_high)
        return;
    // Without retain_size the gaps follow the size: free gaps scale by f, and a single free gap
    // scales by the span beside the kept one. For example, W 100, L 10, R 20 kept and W2 180 give
    // L = 10 x 160 / 80 = 20.
    if (!a.retain_size)
    {
        if (!a.retain_low && !a.retain_high)
        {
            scale_by_factor(a.low_gap, factor);
            scale_by_factor(a.high_gap, factor);
        }
        else if (a.retain_high)
            scale_by_ratio(a.low_gap, W2 - R, W - R);
        else
            scale_by_ratio(a.high_gap, W2 - L, W - L);
        return;
    }
    // With the size retained and both gaps free, the new room W2 - K is shared in proportion: W
    // 100, L 10, R 20 and W2 180 give K 70, L = 10 x 110 / 30 = 36 and R = 73, so truncation can
    // leave the total one short of W2.
    if (!a.retain_low && !a.retain_high)
    {
        scale_by_ratio(a.low_gap, W2 - K, L + R);
        scale_by_ratio(a.high_gap, W2 - K, L + R);
    }
    else if (a.retain_high)
    {
        // W - R - K equals L, so the ratio sets L to W2 - R - K (90 in the example above) and the
        // parts add up to W2; a zero L is left alone.
        if (L != 0)
            scale_by_ratio(a.low_gap, W2 - R - K, W - R - K);
    }
    else if (R != 0)
        scale_by_ratio(a.high_gap, W2 - L - K, W - L - K);
}

}   // namespace

// The references are bound to the storage at constant initialisation, so code elsewhere can name
// them early, but reading through them is valid only while lifetime_count is above zero.
WM_STYLE_SET& default_button_style = button_slot.set;
WM_STYLE_SET& default_dialog_frame_style = frame_slot.set;
WM_STYLE_SET& default_dialog_title_style = title_slot.set;
WM_STYLE_SET& default_dialog_contents_style = contents_slot.set;

// Only the first lifetime object builds the sets; later ones just raise the count.
WM_STYLE_SET_LIFETIME::WM_STYLE_SET_LIFETIME()
{
    // The button set first, then the dialog sets: frame, title, contents.
    if (lifetime_count++ == 0)
    {
        new (&button_slot.set) WM_STYLE_SET();
        new (&frame_slot.set) WM_STYLE_SET();
        new (&title_slot.set) WM_STYLE_SET();
        new (&contents_slot.set) WM_STYLE_SET();
    }
}

WM_STYLE_SET_LIFETIME::~WM_STYLE_SET_LIFETIME()
{
    // The last one to go destroys the sets in the reverse order of construction.
    if (--lifetime_count == 0)
    {
        contents_slot.set.~WM_STYLE_SET();
        title_slot.set.~WM_STYLE_SET();
        frame_slot.set.~WM_STYLE_SET();
        button_slot.set.~WM_STYLE_SET();
    }
}

// ---- The record ------------------------------------------------------------

WM_STYLE_SET::WM_STYLE_SET()
{
    // The image pointers are nulled before reset because reset calls free_images, which walks
    // state_images and must not meet indeterminate pointers; image_filename and name are set here
    // because reset leaves them alone.
    for (int i = 0; i < 15; i++)
        *colour_field(i) = 0;
    for (IMAGE_SET*& slot : state_images)
        slot = nullptr;
    image_filename = nullptr;
    name = nullptr;
    images_loaded_flag = 0;
    reset();
}

WM_STYLE_SET::~WM_STYLE_SET()
{
    free_images();
    delete[] image_filename;
    delete[] name;
}

// index must be 0 to 14 and is not checked; this order is also the order of the stream record's
// colours and of COLOUR_KEYS in the text form.
ARGB_COLOUR* WM_STYLE_SET::colour_field(int index)
{
    ARGB_COLOUR* const fields[15] = {
        &fg_colour,          &bg_colour,           &fading_colour,        &highlight_colour,
        &highlight_text_colour, &active_colour,    &active_text_colour,   &shading_base_colour,
        &mouse_over_colour,  &mouse_over_text_colour, &flashing_colour,   &flashing_text_colour,
        &disabled_colour,    &disabled_text_colour, &underline_colour,
    };
    return fields[index];
}

const ARGB_COLOUR* WM_STYLE_SET::colour_field(int index) const
{
    // Only a pointer is computed through the cast; nothing is written.
    return const_cast<WM_STYLE_SET*>(this)->colour_field(index);
}

void WM_STYLE_SET::reset()
{
    // reset keeps name and image_filename; it clears all of image_path and, through free_images,
    // drops every loaded image and the loaded flag.
    memset(image_path, 0, sizeof image_path);
    shading_type = 1;
    for (int i = 0; i < 15; i++)
        *colour_field(i) = 0;
    fg_colour = 0xFFFFFFFF;
    bg_colour = 0xFF000000;
    visible = 1;
    ssf = SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER;
    ssef = 0;
    sssf = 0xEE;
    shading_flags = 0x00FF;
    font_id = 0xFF;
    font_x_sz = font_y_sz = 0xFFFF;
    // 0xFFFF marks a gap as unset: style_gap substitutes the shading border width for it, and
    // rescale leaves it untouched.
    border_left_gap = border_right_gap = border_top_gap = border_bottom_gap = 0xFFFF;
    cell_left_gap = cell_right_gap = cell_top_gap = cell_bottom_gap = 0xFFFF;
    x_spacing = y_spacing = 1;
    scrollbar_button_width = 15;
    scrollbar_slider_width = 10;
    grid_scrollbar_width = 15;
    grid_two_tone_value = 20;
    free_images();
}

WM_STYLE_SET* WM_STYLE_SET::copy(const WM_STYLE_SET* source)
{
    // Returns this in every case so calls can chain; a null or self source changes nothing.
    if (source == nullptr || source == this)
        return this;
    memcpy(image_path, source->image_path, sizeof image_path);
    // Terminated even if the source's buffer was not.
    image_path[sizeof image_path - 1] = '\0';
    shading_type = source->shading_type;
    for (int i = 0; i < 15; i++)
        *colour_field(i) = *source->colour_field(i);
    visible = source->visible;
    ssf = source->ssf;
    ssef = source->ssef;
    sssf = source->sssf;
    shading_flags = source->shading_flags;
    font_id = source->font_id;
    font_x_sz = source->font_x_sz;
    font_y_sz = source->font_y_sz;
    border_left_gap = source->border_left_gap;
    border_right_gap = source->border_right_gap;
    border_top_gap = source->border_top_gap;
    border_bottom_gap = source->border_bottom_gap;
    cell_left_gap = source->cell_left_gap;
    cell_right_gap = source->cell_right_gap;
    cell_top_gap = source->cell_top_gap;
    cell_bottom_gap = source->cell_bottom_gap;
    x_spacing = source->x_spacing;
    y_spacing = source->y_spacing;
    scrollbar_button_width = source->scrollbar_button_width;
    scrollbar_slider_width = source->scrollbar_slider_width;
    grid_scrollbar_width = source->grid_scrollbar_width;
    grid_two_tone_value = source->grid_two_tone_value;
    // Each setter makes a fresh copy, so the two sets never share string storage.
    set_image_filename(source->image_filename);
    set_name(source->name);

    // The set's own images go first; each source image is then duplicated into a new IMAGE_SET on
    // the global cache, and a failed allocation leaves only that slot null.
    free_images();
    for (int i = 0; i < STYLE_IMAGE_SLOTS; i++)
    {
        if (source->state_images[i] == nullptr)
            continue;
        IMAGE_SET* set = new (std::nothrow) IMAGE_SET(global_image_cache());
        if (set == nullptr)
            continue;
        set->copy(source->state_images[i]);
        state_images[i] = set;
    }
    // Taken from the source even if some images could not be copied.
    images_loaded_flag = source->images_loaded_flag;
    return this;
}

void WM_STYLE_SET::set_image_filename(const char* text)
{
    // Copying before deleting keeps a call with the set's own image_filename working; empty text
    // clears the field.
    char* copy = owned_copy(text);
    delete[] image_filename;
    image_filename = copy;
}

void WM_STYLE_SET::set_name(const char* text)
{
    // Same order as set_image_filename, for the same reason.
    char* copy = owned_copy(text);
    delete[] name;
    name = copy;
}

void WM_STYLE_SET::free_images()
{
    for (IMAGE_SET*& slot : state_images)
    {
        if (slot == nullptr)
            continue;
        // The slot is nulled so that a later free_images or the destructor cannot delete it twice.
        slot->clear();
        delete slot;
        slot = nullptr;
    }
    images_loaded_flag = 0;
}

void WM_STYLE_SET::load_images()
{
    free_images();
    // With no filename the names are bare suffixes such as "_up", and slot 0 asks for an empty
    // name.
    const char* base = image_filename != nullptr ? image_filename : "";
    // One spare IMAGE_SET is reused across failed attempts and handed to a slot only when it
    // loads, so a failure does not allocate again.
    IMAGE_SET* scratch = nullptr;
    // One attempt: the scratch set becomes the slot's when it loads; a name
    // that does not fit the buffer is a set that does not load.
    auto attempt = [&](int slot, const char* format) {
        char buffer[IMAGE_SET_NAME_SIZE];
        const int length = snprintf(buffer, sizeof buffer, format, base);
        // snprintf returns the full length it wanted, so a value that reaches the buffer size
        // means the name was cut short.
        if (length < 0 || length >= (int)sizeof buffer)
            return false;
        if (scratch == nullptr)
            scratch = new (std::nothrow) IMAGE_SET(global_image_cache());
        if (scratch == nullptr)
            return false;
        if (!scratch->load(image_path, buffer, style_image_load_flags) || !scratch->is_loaded())
            return false;
        state_images[slot] = scratch;
        scratch = nullptr;
        return true;
    };
    // Only the alternate slot has a second name: if "%s_alternate" does not load, "%s_alt" is
    // tried.
    for (int slot = 0; slot < STYLE_IMAGE_SLOTS; slot++)
        if (!attempt(slot, style_image_formats[slot]) && slot == STYLE_IMAGE_ALTERNATE)
            attempt(slot, "%s_alt");
    // The spare is left over when the last attempt failed.
    if (scratch != nullptr)
    {
        scratch->clear();
        delete scratch;
    }
    // Set even when no image loaded.
    images_loaded_flag = 1;
}

INT_U32 WM_STYLE_SET::text_draw_flags() const
{
    // Eight ssf bits map one to one onto text flags; the other ssf bits have no effect here.
    INT_U32 flags = 0;
    if (ssf & SSF_LEFT_JUSTIFY_TEXT)
        flags |= TEXT_LEFT_JUSTIFY;
    if (ssf & SSF_RIGHT_JUSTIFY_TEXT)
        flags |= TEXT_RIGHT_JUSTIFY;
    if (ssf & SSF_TOP_ALIGN_TEXT)
        flags |= TEXT_TOP_ALIGN;
    if (ssf & SSF_BOTTOM_ALIGN_TEXT)
        flags |= TEXT_BOTTOM_ALIGN;
    if (ssf & SSF_SHADOW_TEXT)
        flags |= TEXT_SHADOW;
    if (ssf & SSF_INSET_TEXT)
        flags |= TEXT_INSET;
    if (ssf & SSF_CHISELED_TEXT)
        flags |= TEXT_CHISELED;
    if (ssf & SSF_REFLECT_TEXT)
        flags |= TEXT_REFLECT;
    return flags;
}

void WM_STYLE_SET::rescale(INT_S16 old_width, INT_S16 old_height, INT_S16 new_width, INT_S16 new_height)
{
    // A zero old size gives an infinite factor: the quantities it scales stay.
    const long double sx = old_width != 0 ? (long double)new_width / old_width : INFINITY;
    // For example, an old width of 200 and a new width of 300 give sx 1.5. Only the border gaps
    // and font sizes change; cell gaps, spacing and widths keep their values.
    const long double sy = old_height != 0 ? (long double)new_height / old_height : INFINITY;
    rescale_axis({&border_left_gap, &border_right_gap, (sssf & SSSF_RETAIN_WIDTH) != 0,
                  (sssf & SSSF_RETAIN_LEFT_BORDER) != 0, (sssf & SSSF_RETAIN_RIGHT_BORDER) != 0},
                 old_width, new_width, sx);
    rescale_axis({&border_top_gap, &border_bottom_gap, (sssf & SSSF_RETAIN_HEIGHT) != 0,
                  (sssf & SSSF_RETAIN_TOP_BORDER) != 0, (sssf & SSSF_RETAIN_BOTTOM_BORDER) != 0},
                 old_height, new_height, sy);
    // The size is taken unsigned here, so 12 at sx 1.5 becomes 18.
    if (!(sssf & SSSF_RETAIN_X_FONT_SIZE) && font_x_sz != 0xFFFF && usable(sx))
        font_x_sz = low16((INT_S64)((long double)font_x_sz * sx));
    if (!(sssf & SSSF_RETAIN_Y_FONT_SIZE) && font_y_sz != 0xFFFF && usable(sy))
        font_y_sz = low16((INT_S64)((long double)font_y_sz * sy));
}

INT_S32 style_gap(const WM_STYLE_SET& set, INT_U16 gap)
{
    // An unset gap takes the frame border width of the shading type; any other value is returned
    // unsigned, so 0xFFFE gives 65534.
    return gap == 0xFFFF ? frame_style_border_width(set.shading_type) : gap;
}

INT_S32 style_font_height(const WM_STYLE_SET& set)
{
    if (set.font_y_sz != 0xFFFF)
        return set.font_y_sz;
    // An unset height falls back to the drawing target's character height, or to 0 when there is
    // no target.
    return drawing_target != nullptr ? drawing_target->char_height : 0;
}

INT_S32 style_text_width(const WM_STYLE_SET& set, const char* text)
{
    // Measured with the set's font id and sizes on the current drawing target.
    return text_width(drawing_target, set.font_id, set.font_x_sz, set.font_y_sz, text, (INT_U32)-1, 0);
}

const WM_STYLE_SET& reset_style_set()
{
    // Built on the first call and never freed; it holds only reset values.
    static const WM_STYLE_SET* set = new WM_STYLE_SET();
    return *set;
}
