/*
 * Holds one stored object record and its tree of child records, reads and writes them on a data
 * device, and finds or assigns named identifiers across record trees. Reading clears the record
 * and follows the layout chosen by ptm_record_version; before version 8 a separate path converts
 * old kinds, flags and colours into an owned style set. Children are then read recursively, up to
 * PTM_MAX_DEPTH. Shared style sets and images are stored as indices and resolved through the links
 * helpers. Assigning an identifier reuses the value another record already has for the same name,
 * or else picks the smallest free one.
 */
#include "ptm/ptm_object_info.h"

#include <cstring>
#include <new>

#include "core/folder.h"
#include "ptm/ptm_object_factory.h"
#include "ptm/ptm_page_info.h"
#include "ptm/ptm_dialog_info.h"
#include "ptm/ptm_stream.h"
#include "ptm/ptm_links.h"
#include "ptm/ptm_records.h"
#include "wm/screen_object.h"
#include "wm/style_set.h"

namespace
{

// Fewest bytes any stored object record takes (a version 1 image record);
// bounds stored child counts by the bytes left.
constexpr INT_U32 OBJECT_RECORD_MIN_SIZE = 33;

// Button and image click flags of versions before 12.
INT_U8 map_old_click_flags(INT_U32 stored)
{
    // E.g. stored 0 gives 1, 1 gives 2, and any larger value gives 3.
    return stored == 0 ? 1 : stored == 1 ? 2 : 3;
}

// Button or image click flags: a byte from version 12, a mapped u32 before.
bool read_click_flags(DATA_DEVICE* device, INT_U32 version, INT_U8* flags)
{
    if (version >= 12)
        return ptm_read_u8(device, flags);
    INT_U32 stored = 0;
    if (!ptm_read_u32(device, &stored))
        return false;
    *flags = map_old_click_flags(stored);
    return true;
}

// Kinds of versions before 13: 2 button, 4 image, else caption.
INT_U64 map_old_kind(INT_U32 kind)
{
    return kind == 2 ? WM_TYPE_BUTTON : kind == 4 ? WM_TYPE_IMAGE : WM_TYPE_SCRIPT;
}

// One old flag bit together with the ssf and ssef bits it turns on; either of the two may be 0.
struct FLAG_MAP
{
    INT_U32 old_bit;
    INT_U32 ssf;
    INT_U32 ssef;
};

// Bit 0x200 has no entry because its border kind depends on the shading flags; read_old_layout
// handles it on its own.
const FLAG_MAP old_button_flags[] = {
    {0x1, SSF_LEFT_JUSTIFY_TEXT, 0},
    {0x2, SSF_RIGHT_JUSTIFY_TEXT, 0},
    {0x10, 0, SSEF_LEFT_ARROW},
    {0x20, 0, SSEF_RIGHT_ARROW},
    {0x40, 0, SSEF_UP_ARROW},
    {0x80, 0, SSEF_DOWN_ARROW},
    {0x100, SSF_DARKENED_BACKGROUND, 0},
    {0x400, SSF_HFADING, 0},
    {0x800, SSF_VFADING, 0},
    {0x1000, SSF_DRAW_BORDER, 0},
    {0x8000, SSF_INSET_TEXT, 0},
    {0x10000, SSF_CHISELED_TEXT, 0},
    {0x20000, SSF_ICON_LEFT, 0},
    {0x40000, SSF_ICON_RIGHT, 0},
    {0x80000, SSF_ICON_TOP, 0},
    {0x100000, SSF_ICON_BOTTOM, 0},
    {0x200000, SSF_ICON_ATTACH_TO_TEXT, 0},
    {0x400000, SSF_WRAP_TEXT, 0},
    {0x800000, SSF_DONT_RESIZE_IMAGE, 0},
};

// Bits 0x1 and 0x2 both turn on a border, and they differ only in indented against outstanding.
const FLAG_MAP old_caption_flags[] = {
    {0x1, SSF_DRAW_BORDER | SSF_INDENT_BORDER, 0},
    {0x2, SSF_DRAW_BORDER | SSF_OUTSTANDING_BORDER, 0},
    {0x4, SSF_LEFT_JUSTIFY_TEXT, 0},
    {0x8, SSF_RIGHT_JUSTIFY_TEXT, 0},
    {0x40, SSF_DARKENED_BACKGROUND, 0},
    {0x80, SSF_HFADING, 0},
    {0x100, SSF_VFADING, 0},
    {0x800, SSF_INSET_TEXT, 0},
    {0x1000, SSF_CHISELED_TEXT, 0},
    {0x2000, SSF_ICON_LEFT, 0},
    {0x4000, SSF_ICON_RIGHT, 0},
    {0x8000, SSF_ICON_TOP, 0},
};

template <size_t N>
void apply_flag_map(const FLAG_MAP (&map)[N], INT_U32 old_flags, WM_STYLE_SET* style)
{
    // Bits are ORed in, so the caller clears ssf and ssef first; old bits with no entry are
    // dropped.
    for (const FLAG_MAP& entry : map)
    {
        if ((old_flags & entry.old_bit) == 0)
            continue;
        style->ssf |= entry.ssf;
        style->ssef |= entry.ssef;
    }
}

// Whether a record carries the value as one of its named identifiers.
bool carries(const WM_PTM_OBJECT_INFO* record, INT_U32 value)
{
    // A matching value counts only when its name is set; an unnamed id that holds the value is
    // ignored.
    return (record->action_id == value && record->action_id_name != nullptr) ||
           (record->creation_id == value && record->creation_id_name != nullptr);
}

// Searches the whole subtree below record. Only skip's own identifiers are passed over, and its
// children are still searched.
bool carried_below(const WM_PTM_OBJECT_INFO* record, INT_U32 value, const WM_PTM_OBJECT_INFO* skip)
{
    for (INT_S32 i = 0; i < record->child_count; i++)
    {
        const WM_PTM_OBJECT_INFO* child = &record->children[i];
        if (child != skip && carries(child, value))
            return true;
        if (carried_below(child, value, skip))
            return true;
    }
    return false;
}

// The top-level object arrays the identifier assignment looks through.
struct CONTAINER
{
    WM_PTM_OBJECT_INFO* objects;
    INT_S32 count;
};

// Checks every top-level record and all of its descendants, leaving out only self's own
// identifiers.
bool value_in_use(const CONTAINER* containers, INT_S32 container_count, INT_U32 value,
                  const WM_PTM_OBJECT_INFO* self)
{
    for (INT_S32 c = 0; c < container_count; c++)
        for (INT_S32 i = 0; i < containers[c].count; i++)
        {
            const WM_PTM_OBJECT_INFO* top = &containers[c].objects[i];
            if ((top != self && carries(top, value)) || carried_below(top, value, self))
                return true;
        }
    return false;
}

// Smallest value from start up (1 after wrapping) that no other record
// carries and that differs from avoid (0: nothing to avoid).
INT_U32 free_value(const CONTAINER* containers, INT_S32 container_count, INT_U32 start, INT_U32 avoid,
                   const WM_PTM_OBJECT_INFO* self)
{
    // Start 0 is raised to 1 and wrapping skips 0, so 0, which marks no value, is never returned.
    // E.g. with 1 and 2 in use, start 1 and avoid 3 give 4.
    INT_U32 value = start == 0 ? 1 : start;
    // Every u32 value in use would take longer than any tree can hold; the
    // loop ends long before.
    for (;;)
    {
        if (value != avoid && !value_in_use(containers, container_count, value, self))
            return value;
        value = value == 0xFFFFFFFFu ? 1 : value + 1;
    }
}

// The fields both a move and a copy carry over as they are: values and
// borrowed references, nothing the record owns.
void copy_plain_fields(WM_PTM_OBJECT_INFO* to, const WM_PTM_OBJECT_INFO* from)
{
    to->excluded = from->excluded;
    to->type_flags = from->type_flags;
    to->action_id = from->action_id;
    to->user_value = from->user_value;
    to->creation_id = from->creation_id;
    to->x = from->x;
    to->y = from->y;
    to->width = from->width;
    to->height = from->height;
    to->name.set(from->name.text);
    to->shared_style = from->shared_style;
    to->app_value = from->app_value;
    to->enabled = from->enabled;
    to->button_click_flags = from->button_click_flags;
    to->button_user_word = from->button_user_word;
    to->image_click_flags = from->image_click_flags;
    to->image_visible = from->image_visible;
    to->image = from->image;
    to->row_height = from->row_height;
    to->columns = from->columns;
    to->grid_style = from->grid_style;
    to->cell_row = from->cell_row;
    to->cell_column = from->cell_column;
}

}   // namespace

// Names the new record "Object " followed by count as it stands after the append.
bool ptm_add_object_record(WM_PTM_OBJECT_INFO*& objects, INT_S32& count, INT_U64 type_flags)
{
    WM_PTM_OBJECT_INFO* added = ptm_append_record(objects, count);
    if (added == nullptr)
        return false;
    added->type_flags = type_flags;
    added->name.set("Object ").append_int(count);
    return true;
}

bool ptm_read_object_records(DATA_DEVICE* device, WM_PTM_OBJECT_INFO*& objects, INT_S32& count)
{
    // Each top-level record starts at depth 1. The minimum size lets the reader refuse a stored
    // count that the remaining bytes could not hold.
    return ptm_read_records(device, objects, count, OBJECT_RECORD_MIN_SIZE,
                            [device](WM_PTM_OBJECT_INFO& object) { return object.get_from_data_device(device); });
}

// Owned pointers are nulled here because set_defaults touches only value fields; clear and the
// destructor can then release them.
WM_PTM_OBJECT_INFO::WM_PTM_OBJECT_INFO()
    : action_id_name(nullptr),
      creation_id_name(nullptr),
      style(nullptr),
      text(nullptr),
      hint(nullptr),
      column_widths(nullptr),
      children(nullptr),
      child_count(0)
{
    set_defaults();
}

WM_PTM_OBJECT_INFO::~WM_PTM_OBJECT_INFO()
{
    release_owned();
}

// Frees everything the record owns. delete[] on children runs each child's destructor, which frees
// that child's own subtree. shared_style, grid_style and image are borrowed links and are left
// alone.
void WM_PTM_OBJECT_INFO::release_owned()
{
    delete[] action_id_name;
    action_id_name = nullptr;
    delete[] creation_id_name;
    creation_id_name = nullptr;
    delete[] text;
    text = nullptr;
    delete[] hint;
    hint = nullptr;
    delete[] column_widths;
    column_widths = nullptr;
    delete style;
    style = nullptr;
    delete[] children;
    children = nullptr;
    child_count = 0;
}

void WM_PTM_OBJECT_INFO::set_defaults()
{
    excluded = 0;
    type_flags = 0;
    action_id = 0;
    user_value = 0;
    creation_id = 0;
    x = 0;
    y = 0;
    // Negative sizes make the factory pass the size through, so the widget sizes itself.
    width = -1;
    height = -1;
    shared_style = nullptr;
    app_value = 0;
    enabled = 1;
    button_click_flags = 2;
    button_user_word = 0;
    image_click_flags = 2;
    image_visible = 1;
    image = nullptr;
    row_height = 20;
    columns = 1;
    grid_style = nullptr;
    cell_row = -1;
    cell_column = -1;
}

// Releasing and then resetting returns the record to its freshly built state, owning nothing.
void WM_PTM_OBJECT_INFO::clear()
{
    release_owned();
    set_defaults();
}

void WM_PTM_OBJECT_INFO::create_style()
{
    // An existing style is kept. On allocation failure style stays null, and callers check for
    // that.
    if (style == nullptr)
        style = new (std::nothrow) WM_STYLE_SET();
}

void WM_PTM_OBJECT_INFO::delete_style()
{
    delete style;
    style = nullptr;
}

void WM_PTM_OBJECT_INFO::set_text(const char* new_text)
{
    ptm_replace_text(&text, new_text);
}

void WM_PTM_OBJECT_INFO::set_hint(const char* new_hint)
{
    ptm_replace_text(&hint, new_hint);
}

void WM_PTM_OBJECT_INFO::set_column_widths(const char* new_widths)
{
    ptm_replace_text(&column_widths, new_widths);
}

bool WM_PTM_OBJECT_INFO::set_child_count(INT_S32 n)
{
    return ptm_set_record_count(children, child_count, n);
}

bool WM_PTM_OBJECT_INFO::add_child(INT_U32 type_low, INT_U32 type_high)
{
    // type_high fills the upper 32 bits: high 1 and low 2 give 0x100000002.
    return ptm_add_object_record(children, child_count, (INT_U64)type_high << 32 | type_low);
}

bool WM_PTM_OBJECT_INFO::remove_child(INT_S32 index)
{
    return ptm_remove_record(children, child_count, index);
}

// Moves ownership: this record drops what it owned and takes source's owned pointers and children,
// and source ends cleared back to its defaults. Passing itself or null does nothing. The name is
// copied as text and then cleared on source.
void WM_PTM_OBJECT_INFO::take_from(WM_PTM_OBJECT_INFO* source)
{
    if (source == this || source == nullptr)
        return;
    clear();
    copy_plain_fields(this, source);
    source->name.clear();
    action_id_name = source->action_id_name;
    source->action_id_name = nullptr;
    creation_id_name = source->creation_id_name;
    source->creation_id_name = nullptr;
    style = source->style;
    source->style = nullptr;
    text = source->text;
    source->text = nullptr;
    hint = source->hint;
    source->hint = nullptr;
    column_widths = source->column_widths;
    source->column_widths = nullptr;
    children = source->children;
    child_count = source->child_count;
    source->children = nullptr;
    source->child_count = 0;
    // The moved pointers are already null here, so this frees nothing that moved and only resets
    // source's values.
    source->clear();
}

// Deep copy: the texts, the style and the whole child tree are duplicated, while borrowed links
// still point at the same shared records. A failed allocation leaves that part empty rather than
// stopping the copy.
void WM_PTM_OBJECT_INFO::copy_from(const WM_PTM_OBJECT_INFO* source)
{
    if (source == this || source == nullptr)
        return;
    clear();
    copy_plain_fields(this, source);
    action_id_name = ptm_copy_text(source->action_id_name);
    creation_id_name = ptm_copy_text(source->creation_id_name);
    text = ptm_copy_text(source->text);
    hint = ptm_copy_text(source->hint);
    column_widths = ptm_copy_text(source->column_widths);
    if (source->style != nullptr)
    {
        create_style();
        if (style != nullptr)
            style->copy(source->style);
    }
    // If resizing fails, the copy has no children; otherwise each child is copied recursively.
    if (set_child_count(source->child_count))
        for (INT_S32 i = 0; i < child_count; i++)
            children[i].copy_from(&source->children[i]);
}

void WM_PTM_OBJECT_INFO::capture_object(WM_SCREEN_OBJECT* /*widget*/) {}

// Stored form ---------------------------------------------------------------

bool WM_PTM_OBJECT_INFO::get_from_data_device(DATA_DEVICE* device)
{
    return read_record(device, 1);
}

bool WM_PTM_OBJECT_INFO::read_children(DATA_DEVICE* device, INT_S32 depth)
{
    // Each child reads one level deeper, so nesting deeper than PTM_MAX_DEPTH fails the whole
    // read.
    return ptm_read_records(device, children, child_count, OBJECT_RECORD_MIN_SIZE,
                            [device, depth](WM_PTM_OBJECT_INFO& child) { return child.read_record(device, depth + 1); });
}

// Reads the layout of versions before 8, where each record owns a style set built from inline
// colours and flags. kind is the raw stored kind: 2 button, 4 image, anything else a caption. An
// image carries only the common head and its identifier names.
bool WM_PTM_OBJECT_INFO::read_old_layout(DATA_DEVICE* device, INT_U32 kind, INT_U32 version)
{
    create_style();
    if (style == nullptr)
    {
        // A style that cannot be allocated is reported as a device failure, the same as a bad
        // stream.
        device->failure = 1;
        return false;
    }
    INT_U16 u16 = 0;
    if (!ptm_read_u32(device, &style->shading_type) || !ptm_read_u32(device, &action_id) || !ptm_read_u32(device, &user_value) ||
        !ptm_read_u32(device, &creation_id) || !ptm_read_u8(device, &style->visible) || !ptm_read_s16(device, &x) ||
        !ptm_read_s16(device, &y) || !ptm_read_s16(device, &width) || !ptm_read_s16(device, &height))
        return false;
    if (version >= 2 && (!ptm_read_text(device, &action_id_name) || !ptm_read_text(device, &creation_id_name)))
        return false;
    INT_U32 old_flags = 0;
    INT_U8 indent = 0;
    const bool button = kind == 2;
    if (button)
    {
        INT_U32 dropped = 0;
        INT_U8 dropped_byte = 0;
        if (!ptm_read_text(device, &text))
            return false;
        // Only version 7 buttons store a hint.
        if (version == 7 && !ptm_read_text(device, &hint))
            return false;
        if (!ptm_read_colour(device, &style->bg_colour) || !ptm_read_colour(device, &style->fg_colour) ||
            !ptm_read_colour(device, &style->fading_colour) || !ptm_read_colour(device, &style->active_colour) ||
            !ptm_read_colour(device, &style->highlight_colour) || !ptm_read_colour(device, &style->highlight_text_colour) ||
            !ptm_read_u32(device, &dropped))
            return false;
        // The old flags grew from 16 to 32 bits at version 5.
        if (version >= 5)
        {
            if (!ptm_read_u32(device, &old_flags))
                return false;
        }
        else
        {
            if (!ptm_read_u16(device, &u16))
                return false;
            old_flags = u16;
        }
        if (!ptm_read_u16(device, &style->shading_flags) || !ptm_read_u8(device, &dropped_byte) ||
            !ptm_read_u8(device, &indent))
            return false;
        if (version >= 3)
        {
            INT_U32 length = 0;
            if (!ptm_read_u32(device, &length))
                return false;
            // A length beyond the remaining bytes fails at once, instead of skipping byte by byte
            // through a huge count.
            if (length > ptm_bytes_left(device))
            {
                device->failure = 1;
                return false;
            }
            // Zero-filled with one spare byte, so the kept name always ends in a terminator.
            char kept[256] = {};
            // Only the first 255 bytes become the filename and the rest are skipped; e.g. length
            // 300 keeps 255 and skips 45.
            const INT_U32 keep = length < 255 ? length : 255;
            if (keep > 0 && !ptm_read_bytes(device, kept, keep))
                return false;
            for (INT_U32 skipped = keep; skipped < length; skipped++)
                if (!ptm_read_u8(device, &dropped_byte))
                    return false;
            style->set_image_filename(kept);
            FOLDER buttons;
            (void)buttons.set_path("$DATA/buttons");
            // The copy is cut to the buffer and terminated, in case the folder path fills it.
            memcpy(style->image_path, buttons.path, FOLDER_PATH_SIZE);
            style->image_path[FOLDER_PATH_SIZE - 1] = '\0';
        }
        if (version >= 4 && !ptm_read_u8(device, &enabled))
            return false;
    }
    else if (kind != 4)
    {
        if (!ptm_read_text(device, &text) || !ptm_read_colour(device, &style->bg_colour) ||
            !ptm_read_colour(device, &style->fg_colour) || !ptm_read_colour(device, &style->fading_colour) ||
            !ptm_read_u16(device, &u16) || !ptm_read_u16(device, &style->shading_flags))
            return false;
        old_flags = u16;
    }
    // Font fields exist from version 6, and only for kinds other than images.
    if (kind != 4 && version >= 6 &&
        (!ptm_read_u8(device, &style->font_id) || !ptm_read_u16(device, &style->font_x_sz) ||
         !ptm_read_u16(device, &style->font_y_sz)))
        return false;

    if (button)
    {
        style->ssf = 0;
        // ssf and ssef are rebuilt from the old flags alone; a non-zero indent byte becomes
        // indent-when-active.
        style->ssef = indent != 0 ? (INT_U32)SSEF_INDENT_WHEN_ACTIVE : 0u;
        apply_flag_map(old_button_flags, old_flags, style);
        // Old bit 0x200 draws a border whose kind follows shading bit 0x8000: indented when that
        // bit is set, outstanding otherwise.
        if ((old_flags & 0x200) != 0)
            style->ssf |= SSF_DRAW_BORDER |
                          ((style->shading_flags & 0x8000) != 0 ? SSF_INDENT_BORDER : SSF_OUTSTANDING_BORDER);
    }
    else if (kind != 4)
    {
        style->ssf = 0;
        style->ssef = 0;
        apply_flag_map(old_caption_flags, old_flags, style);
    }
    return true;
}

bool WM_PTM_OBJECT_INFO::read_record(DATA_DEVICE* device, INT_S32 depth)
{
    // Clearing first means a failed read leaves defaults in every field it did not reach, and
    // never stale owned data.
    clear();
    if (device == nullptr)
        return false;
    if (depth > PTM_MAX_DEPTH)
    {
        device->failure = 1;
        return false;
    }
    const INT_U32 version = ptm_record_version();
    INT_U8 byte = 0;
    INT_U32 word = 0;

    // Each field is read only from the version that added it, in stored order, and the first
    // failed read ends the record.
    if (version >= 22 && !ptm_read_u8(device, &excluded))
        return false;
    if (version >= 27)
    {
        if (!ptm_read_u64(device, &type_flags))
            return false;
    }
    else
    {
        if (!ptm_read_u32(device, &word))
            return false;
        // From 13 on, the stored u32 is the type flags themselves; before that it is an old kind,
        // and word keeps it for read_old_layout.
        type_flags = version >= 13 ? word : map_old_kind(word);
    }

    if (version < 8)
    {
        if (!read_old_layout(device, word, version))
            return false;
    }
    else
    {
        if (!ptm_read_text(device, &action_id_name) || !ptm_read_u32(device, &action_id) ||
            !ptm_read_u32(device, &user_value) || !ptm_read_text(device, &creation_id_name) ||
            !ptm_read_u32(device, &creation_id) || !ptm_read_s16(device, &x) || !ptm_read_s16(device, &y) ||
            !ptm_read_s16(device, &width) || !ptm_read_s16(device, &height))
            return false;
        // Versions 11 through 17 store one extra u32, which is read and dropped.
        if (version >= 11 && version <= 17 && !ptm_read_u32(device, &word))
            return false;
        if (!ptm_read_u8(device, &byte))
            return false;
        // A byte of 1 means an owned style follows; any other value means none.
        if (byte == 1)
        {
            create_style();
            if (style == nullptr || !style->get_from_data_device(device))
            {
                device->failure = 1;
                return false;
            }
        }
        if (!ptm_read_text(device, &text))
            return false;
        if (version >= 26 && !name.get_from_data_device(device))
            return false;
        if (!ptm_read_u32(device, &word))
            return false;
        // Stored indices resolve through the current application record, so its style sets and
        // images must already be loaded; an index out of range, including a stored -1, gives null.
        shared_style = ptm_style_set_at(word);
        if (version >= 21 && !ptm_read_u32(device, &app_value))
            return false;
        if (!ptm_read_text(device, &hint) || !ptm_read_u8(device, &enabled))
            return false;
        if (!read_click_flags(device, version, &button_click_flags))
            return false;
        if (version >= 19)
        {
            if (!ptm_read_u8(device, &byte))
                return false;
            // The user word follows only when its flag byte is 1; the writer stores that byte as 1
            // only for a non-zero word.
            if (byte == 1 && !ptm_read_u32(device, &button_user_word))
                return false;
        }
        if (!read_click_flags(device, version, &image_click_flags))
            return false;
        if (!ptm_read_u8(device, &image_visible))
            return false;
        if (version >= 17)
        {
            if (!ptm_read_u32(device, &word))
                return false;
            image = ptm_image_at(word);
        }
        if (version >= 21)
        {
            if (!ptm_read_u16(device, &row_height) || !ptm_read_u16(device, &columns) ||
                !ptm_read_text(device, &column_widths) || !ptm_read_u32(device, &word))
                return false;
            grid_style = ptm_style_set_at(word);
        }
        if (version >= 20 && (!ptm_read_s16(device, &cell_row) || !ptm_read_s16(device, &cell_column)))
            return false;
    }
    // Before version 26 no name is stored, so the text stands in as the name.
    if (version < 26)
        name.set(text != nullptr ? text : "");
    return read_children(device, depth);
}

bool WM_PTM_OBJECT_INFO::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // Always writes the newest layout, in the same field order that read_record reads from version
    // 27 on. Links are written as indices, -1 when null or missing from the application lists.
    const bool head =
        ptm_write_u8(device, excluded) && device->write_u64(type_flags) && device->write_string(action_id_name) &&
        device->write_u32(action_id) && device->write_u32(user_value) && device->write_string(creation_id_name) &&
        device->write_u32(creation_id) && device->write_s16(x) && device->write_s16(y) && device->write_s16(width) &&
        device->write_s16(height) && ptm_write_u8(device, style != nullptr ? 1 : 0) &&
        (style == nullptr || style->put_to_data_device(device)) && device->write_string(text) &&
        name.put_to_data_device(device) && device->write_s32(ptm_style_set_index(shared_style)) &&
        device->write_u32(app_value) && device->write_string(hint) && ptm_write_u8(device, enabled) &&
        ptm_write_u8(device, button_click_flags) && ptm_write_u8(device, button_user_word != 0 ? 1 : 0) &&
        (button_user_word == 0 || device->write_u32(button_user_word)) && ptm_write_u8(device, image_click_flags) &&
        ptm_write_u8(device, image_visible) && device->write_s32(ptm_image_index(image)) &&
        device->write_u16(row_height) && device->write_u16(columns) && device->write_string(column_widths) &&
        device->write_s32(ptm_style_set_index(grid_style)) && device->write_s16(cell_row) &&
        device->write_s16(cell_column);
    // Any failed write marks the device failed, and children are written only after the whole head
    // succeeded.
    if (!head)
    {
        device->failure = 1;
        return false;
    }
    return ptm_write_records(device, children, child_count);
}

// Identifiers ---------------------------------------------------------------

INT_U32 WM_PTM_OBJECT_INFO::find_identifier_below(const char* id_name, const WM_PTM_OBJECT_INFO* skip) const
{
    // A child whose name matches but whose value is still 0 is passed over, and its subtree is not
    // searched. A child equal to skip has its own names ignored, but its subtree is still
    // searched.
    if (id_name == nullptr)
        return 0;
    for (INT_S32 i = 0; i < child_count; i++)
    {
        const WM_PTM_OBJECT_INFO* child = &children[i];
        if (child != skip)
        {
            if (child->action_id_name != nullptr && strcmp(child->action_id_name, id_name) == 0)
            {
                if (child->action_id != 0)
                    return child->action_id;
                continue;
            }
            if (child->creation_id_name != nullptr && strcmp(child->creation_id_name, id_name) == 0)
            {
                if (child->creation_id != 0)
                    return child->creation_id;
                continue;
            }
        }
        const INT_U32 found = child->find_identifier_below(id_name, skip);
        if (found != 0)
            return found;
    }
    return 0;
}

// Checks this record before its children and returns the first value found for id_name, or 0 when
// nothing matches.
INT_U32 WM_PTM_OBJECT_INFO::find_identifier(const char* id_name, const WM_PTM_OBJECT_INFO* skip) const
{
    if (id_name == nullptr)
        return 0;
    if (this != skip)
    {
        if (action_id_name != nullptr && strcmp(action_id_name, id_name) == 0)
            return action_id;
        if (creation_id_name != nullptr && strcmp(creation_id_name, id_name) == 0)
            return creation_id;
    }
    return find_identifier_below(id_name, skip);
}

// Returns the name bound to value in this tree, leaving skip's own names out. A child whose value
// matches but which has no name ends that branch without searching below it.
const char* WM_PTM_OBJECT_INFO::find_identifier_name(INT_U32 value, const WM_PTM_OBJECT_INFO* skip) const
{
    if (this != skip)
    {
        if (action_id == value)
            return action_id_name;
        if (creation_id == value)
            return creation_id_name;
    }
    for (INT_S32 i = 0; i < child_count; i++)
    {
        const WM_PTM_OBJECT_INFO* child = &children[i];
        if (child != skip && (child->action_id == value || child->creation_id == value))
        {
            if (child->action_id == value && child->action_id_name != nullptr)
                return child->action_id_name;
            if (child->creation_id == value && child->creation_id_name != nullptr)
                return child->creation_id_name;
            continue;
        }
        const char* found = child->find_identifier_name(value, skip);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

namespace
{

// Replaces self's names with identifiers made from the given texts, prefixed AID_ and CID_, and
// then gives each one a value. That value is the one another record in the containers already
// holds for the same name, or else a free one. E.g. with 1 and 2 in use and both names new, the
// action gets 3 and the creation gets 4.
void assign_in(WM_PTM_OBJECT_INFO* self, const char* action_name, const char* creation_name,
               const CONTAINER* containers, INT_S32 container_count)
{
    delete[] self->action_id_name;
    self->action_id_name = nullptr;
    delete[] self->creation_id_name;
    self->creation_id_name = nullptr;
    if (action_name != nullptr && action_name[0] != '\0')
        make_identifier(&self->action_id_name, action_name, "AID_");
    if (creation_name != nullptr && creation_name[0] != '\0')
        make_identifier(&self->creation_id_name, creation_name, "CID_");
    self->action_id = 0;
    self->creation_id = 0;

    // Later containers and records override earlier matches, so the last record found with the
    // name supplies the value.
    for (INT_S32 c = 0; c < container_count; c++)
        for (INT_S32 i = 0; i < containers[c].count; i++)
        {
            const WM_PTM_OBJECT_INFO* top = &containers[c].objects[i];
            if (self->action_id_name != nullptr)
            {
                const INT_U32 v = top->find_identifier(self->action_id_name, self);
                if (v != 0)
                    self->action_id = v;
            }
            if (self->creation_id_name != nullptr)
            {
                const INT_U32 v = top->find_identifier(self->creation_id_name, self);
                if (v != 0)
                    self->creation_id = v;
            }
        }
    if (self->action_id != 0 && self->creation_id != 0)
        return;
    bool chose_action = false;
    if (self->action_id_name != nullptr && self->action_id == 0)
    {
        self->action_id = free_value(containers, container_count, 1, 0, self);
        chose_action = true;
    }
    if (self->creation_id_name != nullptr && self->creation_id == 0)
    {
        // Self's own values never count as in use, so the creation value starts after a fresh
        // action value and avoids the action value, which keeps the two apart.
        const INT_U32 start = chose_action ? self->action_id + 1 : 1;
        self->creation_id = free_value(containers, container_count, start, self->action_id, self);
    }
}

}   // namespace

void WM_PTM_OBJECT_INFO::assign_identifiers(const char* action_name, const char* creation_name,
                                            WM_PTM_DIALOG_INFO* const* dialogs, INT_S32 dialog_count)
{
    CONTAINER* containers = nullptr;
    INT_S32 used = 0;
    // Null dialog entries are skipped, so used can be less than dialog_count. If the array cannot
    // be allocated, nothing changes, not even the names.
    if (dialogs != nullptr && dialog_count > 0)
    {
        containers = new (std::nothrow) CONTAINER[(size_t)dialog_count];
        if (containers == nullptr)
            return;
        for (INT_S32 d = 0; d < dialog_count; d++)
            if (dialogs[d] != nullptr)
                containers[used++] = CONTAINER{dialogs[d]->objects, dialogs[d]->object_count};
    }
    assign_in(this, action_name, creation_name, containers, used);
    delete[] containers;
}

void WM_PTM_OBJECT_INFO::assign_page_identifiers(const char* action_name, const char* creation_name,
                                                 WM_PTM_PAGE_INFO* page)
{
    // A null page gives an empty container; nothing is then in use, so both names set come out as
    // 1 and 2.
    CONTAINER container{page != nullptr ? page->objects : nullptr, page != nullptr ? page->object_count : 0};
    assign_in(this, action_name, creation_name, &container, 1);
}
