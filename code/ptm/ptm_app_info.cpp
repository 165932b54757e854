#include "ptm/ptm_app_info.h"

const char* WM_PTM_APP_INFO::get_page_name(INT_U32, INT_S16)
{
    return nullptr;
}
