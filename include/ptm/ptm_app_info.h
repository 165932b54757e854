#pragma once
// The page tool manager's application information: the stored pages of each
// area. Minimal form: only the page-name lookup the page history print asks.
#include "core/types.h"

class WM_PTM_APP_INFO
{
public:
    WM_PTM_APP_INFO() = default;
    virtual ~WM_PTM_APP_INFO() = default;
    WM_PTM_APP_INFO(const WM_PTM_APP_INFO&) = delete;
    WM_PTM_APP_INFO& operator=(const WM_PTM_APP_INFO&) = delete;

    // The name of the page with that id among the pages of the area (-1: the
    // page manager's current_index), or null. No pages are held yet: null.
    const char* get_page_name(INT_U32 page_id, INT_S16 area);
};
