// Minimal body until the patch generator lands: nothing is compared or written.
#include "database.h"

void DATABASE::create_patch(char* text)
{
    (void)text;
}
