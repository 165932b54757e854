/*
 * Translates between record pointers and their positions in the current application record's
 * style-set and image lists, and adds named images to that record. Stored records use these
 * positions to refer to shared style sets and images. Every lookup reads ptm_record_app afresh and
 * answers -1 or null while it is unset.
 */
#include "ptm/ptm_links.h"

#include "ptm/ptm_app_info.h"
#include "ptm/ptm_resources.h"

// Record readers compare this against their layout thresholds; object records, for example, read a
// u64 type only from 27 on.
INT_U32 ptm_record_version()
{
    return ptm_file_version;
}

namespace
{

// Position of a record in one of the application record's lists, -1 for none.
template <class T>
INT_S32 index_in(T* const* array, INT_S32 count, const T* record)
{
    if (record == nullptr)
        return -1;
    for (INT_S32 i = 0; i < count; i++)
        if (array[i] == record)
            return i;
    return -1;
}

template <class T>
T* record_at(T* const* array, INT_S32 count, INT_U32 index)
{
    // The unsigned compare rejects too-large indices and also a stored -1, which is read as
    // 0xFFFFFFFF, so a link that was written as absent comes back null.
    return index < (INT_U32)count ? array[index] : nullptr;
}

}   // namespace

INT_S32 ptm_style_set_index(const WM_STYLE_SET* style)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    return app == nullptr ? -1 : index_in(app->style_sets, app->style_set_count, style);
}

INT_S32 ptm_image_index(const WM_PTM_IMAGE_INFO* image)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    return app == nullptr ? -1 : index_in(app->images, app->image_count, image);
}

WM_STYLE_SET* ptm_style_set_at(INT_U32 index)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    return app == nullptr ? nullptr : record_at(app->style_sets, app->style_set_count, index);
}

WM_PTM_IMAGE_INFO* ptm_image_at(INT_U32 index)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    return app == nullptr ? nullptr : record_at(app->images, app->image_count, index);
}

WM_PTM_IMAGE_INFO* ptm_add_named_image(const char* name, const char* file_name)
{
    WM_PTM_APP_INFO* app = ptm_record_app;
    if (app == nullptr || !app->add_image())
        return nullptr;
    // add_image appends, so the record just made is the last entry.
    WM_PTM_IMAGE_INFO* image = app->images[app->image_count - 1];
    image->set_name(name);
    image->set_file_name(file_name);
    // As a stored image record does once read: a page background that never
    // loads would never be drawn.
    (void)image->load_image();
    return image;
}
