#include "ptm/ptm_links.h"

#include "ptm/ptm_app_info.h"
#include "ptm/ptm_resources.h"

INT_U32 ptm_record_version()
{
    return ptm_file_version;
}

INT_S32 ptm_style_set_index(const WM_STYLE_SET* style)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    if (style == nullptr || app == nullptr)
        return -1;
    for (INT_S32 i = 0; i < app->style_set_count; i++)
        if (app->style_sets[i] == style)
            return i;
    return -1;
}

INT_S32 ptm_image_index(const WM_PTM_IMAGE_INFO* image)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    if (image == nullptr || app == nullptr)
        return -1;
    for (INT_S32 i = 0; i < app->image_count; i++)
        if (app->images[i] == image)
            return i;
    return -1;
}

WM_STYLE_SET* ptm_style_set_at(INT_U32 index)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    if (app == nullptr || index >= (INT_U32)app->style_set_count)
        return nullptr;
    return app->style_sets[index];
}

WM_PTM_IMAGE_INFO* ptm_image_at(INT_U32 index)
{
    const WM_PTM_APP_INFO* app = ptm_record_app;
    if (app == nullptr || index >= (INT_U32)app->image_count)
        return nullptr;
    return app->images[index];
}

WM_PTM_IMAGE_INFO* ptm_add_named_image(const char* name, const char* file_name)
{
    WM_PTM_APP_INFO* app = ptm_record_app;
    if (app == nullptr || !app->add_image())
        return nullptr;
    WM_PTM_IMAGE_INFO* image = app->images[app->image_count - 1];
    image->set_name(name);
    image->set_file_name(file_name);
    // As a stored image record does once read: a page background that never
    // loads would never be drawn.
    (void)image->load_image();
    return image;
}
