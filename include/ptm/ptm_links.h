#pragma once
// What the object and page records ask of the application record while they
// are read and written: the file version and positions in its named lists.
#include "core/types.h"

class WM_STYLE_SET;
class WM_PTM_IMAGE_INFO;

// The version of the page tool manager file being read.
INT_U32 ptm_record_version();
// Position of the item in the consulted record's list, -1 when it is null,
// not in the list or there is no record.
INT_S32 ptm_style_set_index(const WM_STYLE_SET* style);
INT_S32 ptm_image_index(const WM_PTM_IMAGE_INFO* image);
// The item at a stored index; null out of range or without a record.
WM_STYLE_SET* ptm_style_set_at(INT_U32 index);
WM_PTM_IMAGE_INFO* ptm_image_at(INT_U32 index);
// A new image record of the consulted record named and holding the file
// name, its image loaded from its folder when it can be, or null.
WM_PTM_IMAGE_INFO* ptm_add_named_image(const char* name, const char* file_name);
