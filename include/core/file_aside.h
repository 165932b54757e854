#pragma once
// Replacing a file whole. The new content goes into a file created beside the
// target, and that file is renamed over the target only once every write, the
// flush and the close have succeeded: after any failure or kill the old file is
// whole or the new one is complete. A link at the target is replaced by the new
// file, never written through.
#include "core/types.h"

class FOLDER;
class DATA_FILE;

// Bytes an aside name may take (the target's folder part and ".XXXXXXXX.tmp").
constexpr INT_S32 ASIDE_NAME_SIZE = 2048;

// Creates an empty file for target's replacement in the folder the target's
// path lies in, exclusively and never through a link, named ".XXXXXXXX.tmp"
// after any folder part of target, and writes that name (relative to folder)
// into aside_name. The file takes the owner (where the system allows) and the
// permission bits, set-id bits left out, of a plain file already at target,
// else 0666 less the umask. The open descriptor (the caller closes
// it), or -1 with the last error 0x100F.
[[nodiscard]] int create_file_aside(const FOLDER* folder, const char* target, char* aside_name);

// The same for a target given as an absolute system path (such as the file a
// link leads to): the aside is made in the folder that path ends in, and
// aside_path (FILE_PATH_SIZE bytes) receives its system path. The owner and
// permission bits of a plain file at target_path are kept where the system
// allows (set-id bits are not).
[[nodiscard]] int create_file_aside_at(const char* target_path, char* aside_path);

// The same for a writer that a kill may interrupt (a long copy): the aside is
// named ".TTTTTTTTXXXXXXXX.tmp", TTTTTTTT telling the target it belongs to,
// and is locked (flock) for as long as its descriptor stays open in a living
// process, so that remove_dead_file_asides can tell a dead writer's aside.
// Where the file system has no locks (ENOLCK, EOPNOTSUPP) the aside is made
// unlocked: no remover can lock it there either, so none takes it.
[[nodiscard]] int create_locked_file_aside(const FOLDER* folder, const char* target, char* aside_name);

// The lock call of the locked asides, flock unless a test makes it fail as a
// file system without locks does.
extern int (*file_aside_lock)(int descriptor, int operation);

// Removes the asides create_locked_file_aside made for target that no living
// writer holds: what a killed writer left. Only names of exactly that pattern
// for that target are looked at.
void remove_dead_file_asides(const FOLDER* folder, const char* target);

// The same as a DATA_FILE in write mode without compression, byte_order as
// open_data_file takes it. The caller owns the file (close_data_file); null
// with the last error 0x100F when none can be made.
[[nodiscard]] DATA_FILE* create_data_file_aside(const FOLDER* folder, const char* target, INT_U8 byte_order,
                                                char* aside_name);

// Writes what the file buffers and asks the system to put it on the disk, so
// that a power cut after the rename cannot leave an empty file. False when
// either fails (the file's write error is set).
[[nodiscard]] bool sync_data_file(DATA_FILE* file);

// With written set, renames the aside file over target and answers whether
// that succeeded. Otherwise, or when the rename fails, the aside file is
// removed and target is left as it was; false then, with the last error 0x1008
// naming target.
[[nodiscard]] bool finish_file_aside(const FOLDER* folder, const char* aside_name, const char* target, bool written);
