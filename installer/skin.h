#pragma once
// Skin folders and the skin stream.
#include "core/data_device.h"

class DATABASE;

// Loads the skin from the folder named by path_text into the database and the
// toolkit's shared style sets; what is missing keeps its value.
void load_skin_folder(DATABASE* database, const char* path_text);
// Writes the skin stream; true when every record was written.
bool write_skin(DATABASE* database, DATA_DEVICE* device);
