/*
 * Helpers for owned text: copies into new arrays, and replaces a field only when the new text
 * differs.
 */
#include "ptm/ptm_records.h"

#include <cstring>

#include "core/marn_string.h"

char* ptm_copy_text(const char* text)
{
    return text != nullptr ? copy_text(text) : nullptr;
}

void ptm_replace_text(char** field, const char* text)
{
    if (*field == text || (*field != nullptr && text != nullptr && strcmp(*field, text) == 0))
        return;
    delete[] *field;
    *field = ptm_copy_text(text);
}
