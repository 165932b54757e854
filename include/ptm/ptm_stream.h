#pragma once
// Strict stream helpers shared by every page tool manager record. A page tool
// manager file is outside input: each number is read whole or the read fails
// (a short transfer at the end of the data is a failure here), each stored
// length and count is bounded by the bytes the device has left before anything
// is allocated, and child records nest at most PTM_MAX_DEPTH deep (the object
// reader counts the depth).
#include "core/data_device.h"
#include "core/types.h"

// Deepest nesting of child records a read accepts.
constexpr INT_S32 PTM_MAX_DEPTH = 64;

// Reads exactly count bytes; false (failure flag set) when fewer arrive.
bool ptm_read_bytes(DATA_DEVICE* device, void* buffer, INT_U32 count);
bool ptm_read_u8(DATA_DEVICE* device, INT_U8* value);
bool ptm_read_u16(DATA_DEVICE* device, INT_U16* value);
bool ptm_read_s16(DATA_DEVICE* device, INT_S16* value);
bool ptm_read_u32(DATA_DEVICE* device, INT_U32* value);
bool ptm_read_s32(DATA_DEVICE* device, INT_S32* value);
bool ptm_read_u64(DATA_DEVICE* device, INT_U64* value);
// A stored colour (AARRGGBB) into the in-memory colour word.
bool ptm_read_colour(DATA_DEVICE* device, INT_U32* colour);

// A stored text (u32 length, bytes): *text becomes a new[] copy with a
// terminator, or null for length 0. A length beyond the bytes left, or bytes
// that do not all arrive, fail with *text null. The old *text is not freed.
bool ptm_read_text(DATA_DEVICE* device, char** text);
// A fixed field of size bytes (a 2048-byte path text), terminated inside it.
bool ptm_read_fixed_text(DATA_DEVICE* device, char* field, INT_U32 size);

bool ptm_write_u8(DATA_DEVICE* device, INT_U8 value);
bool ptm_write_u16(DATA_DEVICE* device, INT_U16 value);
bool ptm_write_u32(DATA_DEVICE* device, INT_U32 value);
bool ptm_write_colour(DATA_DEVICE* device, INT_U32 colour);
// u32 length (0 for null or empty) and the bytes.
bool ptm_write_text(DATA_DEVICE* device, const char* text);
// The text zero-filled to size bytes (cut to size - 1).
bool ptm_write_fixed_text(DATA_DEVICE* device, const char* text, INT_U32 size);

// Bytes between the device's position and its end (the position is kept).
INT_U64 ptm_bytes_left(DATA_DEVICE* device);
// Whether count records of at least min_bytes stored bytes each can still be
// on the device; false sets the failure flag. Callers check before sizing an
// array from a stored count.
bool ptm_count_fits(DATA_DEVICE* device, INT_U32 count, INT_U32 min_bytes);

// Test hook: 0 keeps font and image records from opening files when they are
// read or scanned (the fuzz target runs the reader without touching files).
// Initially 1.
extern INT_U8 ptm_load_files;
