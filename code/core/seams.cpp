/*
 * Prefixes the seams' system root, when one is set, onto a path, returning the result in one
 * shared static buffer.
 */
#include "core/seams.h"
#include <cstdio>

MARN_SEAMS marn_seams = {};

const char* seam_system_path(const char* path)
{
    static char joined[2048];
    if (marn_seams.system_root == nullptr || path == nullptr)
        return path;
    snprintf(joined, sizeof joined, "%s%s", marn_seams.system_root, path);
    return joined;
}
