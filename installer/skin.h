#pragma once
// Skins: the installer's look as a skin folder (".ss" style-set files, icon
// images and "dialog_effects.cfg", as a designer edits it) and as the skin
// stream, its binary form. Both fill the database's skin fields and the
// toolkit's shared defaults (dialog and button style sets, dialog effects);
// the stream also fills the file chooser's icons.
#include "core/data_device.h"
#include "core/folder.h"
#include "core/types.h"

class DATABASE;
class IMAGE;

// Loads the skin folder named by path_text ("$HERE" is the database's
// data_folder) into the database and the toolkit's shared style sets. Missing
// subfolders, icons and keys keep their values; the three animation rates
// become 0 unless "dialog_effects.cfg" gives them. The path is stored as the
// database's SKIN path, cut to 2047 bytes.
void load_skin_folder(DATABASE* database, const char* path_text);

// The skin stream on a device; true when every record moved whole. A record
// that fails stops at once; targets read so far keep their new values. A
// number or text that arrives short is a failed read.
[[nodiscard]] bool write_skin(DATABASE* database, DATA_DEVICE* device);
[[nodiscard]] bool read_skin(DATABASE* database, DATA_DEVICE* device);

// This installer's executables carry no skin stream (their appended data
// begins with its own header): always false.
[[nodiscard]] bool load_skin_from_executable(DATABASE* database);

// -s: writes the skin stream as the data file name in folder (byte-order byte
// 0 first) under a temporary name, renamed over name only once every record
// is written. A failure is reported on the console and leaves an existing
// file as it was. True when the file is in place.
bool write_skin_file(DATABASE* database, const FOLDER& folder, const char* name);

// target takes the source's size and an unblended copy of all its pixels (an
// empty source empties it). Answers target.
IMAGE* set_skin_image_from(IMAGE* target, const IMAGE* source);
// The file chooser's disk icon index (0 to 9) becomes such a copy of source.
void set_skin_image(const IMAGE* source, INT_S32 index);
