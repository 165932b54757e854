#pragma once
// The tar reader: unpacks a POSIX ustar archive, optionally gzip-compressed,
// into a target folder. Folders and regular files are written; links, devices,
// FIFOs, extended headers and vendor types are skipped with a warning. Every
// output stays inside the target: absolute names and names with a ".."
// component are refused, and nothing is written through a symbolic link.
#include "core/types.h"

class FOLDER;

// name is null for the first, the last and skipped entries; the result of the
// callback is ignored.
typedef void (*TAR_PROGRESS_CALLBACK)(const char* name, INT_S16 percent, PTR_INT_CAST user_value);

// True when the archive was read to its end, false on the first error (the
// message goes to the "MARN Platform" stream; what was made before it stays).
bool tar_extract(const FOLDER& folder, const char* name, FOLDER* target, bool compressed,
                 TAR_PROGRESS_CALLBACK progress, PTR_INT_CAST user_value, bool verbose);

// "<type> - <text>" for the verbose trace, in a buffer valid until the next call.
const char* tar_type_description(char type);
