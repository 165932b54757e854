// Minimal bodies until the skin folder and stream land: nothing is loaded and
// an empty skin stream is written.
#include "skin.h"

#include "database.h"

void load_skin_folder(DATABASE* database, const char* path_text)
{
    (void)database;
    (void)path_text;
}

bool write_skin(DATABASE* database, DATA_DEVICE* device)
{
    (void)database;
    return device != nullptr;
}
