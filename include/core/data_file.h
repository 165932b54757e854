#pragma once
// The library's buffered data file: a DATA_DEVICE over a C library stream with
// one large buffer, an optional byte-order byte at the start of the file, and an
// optional gzip mode in which the stream carries a compressed file. Every file
// the library stores that is not text goes through it.
#include <cstdio>
#include "core/types.h"
#include "core/data_device.h"
#include "core/folder.h"
#include "core/marn_string.h"

// The largest file an open accepts, in physical bytes (a byte-order byte
// included): positions are 32-bit and lengths are read as signed. A write whose
// end would pass it is refused.
constexpr INT_U32 DATA_FILE_MAX_LENGTH = 0x7FFFFFFF;

// Buffer sizes are clamped to this range.
constexpr INT_S32 DATA_FILE_MIN_BUFFER = 1024;
constexpr INT_S32 DATA_FILE_MAX_BUFFER = 52428800;

// Default buffer size of data files made with -1 and default package block
// size. Main thread only.
extern INT_S32 file_cache_size;

// Opaque zlib gzip handle (gzFile), kept out of this header.
struct gzFile_s;

class DATA_FILE : public DATA_DEVICE
{
public:
    // A closed file with a buffer of buffer_size bytes (-1: file_cache_size),
    // clamped to [1024, 52428800]; the buffer may come from the pool. A buffer
    // that cannot be had is fatal error 0x0015.
    explicit DATA_FILE(INT_S32 buffer_size);
    // Frees (or returns to the pool) the buffer. Neither flushes nor closes:
    // close_data_file does both first.
    ~DATA_FILE() override;

    DATA_FILE(const DATA_FILE&) = delete;
    DATA_FILE& operator=(const DATA_FILE&) = delete;

    // mode 0 read ("rb"), 1 write ("wb"), 2 read and write ("r+b", created when
    // missing). byte_order 255: the file's first byte holds the swap flag and is
    // hidden from positions; any other value is the swap flag itself. Reports
    // failure only by its result.
    [[nodiscard]] bool open(const FOLDER& folder, const char* name, INT_S32 mode, INT_U8 byte_order,
                            bool compressed);
    // Creates a new file for writing (mode 1, plain, swap flag byte_order) that
    // must not exist yet: opened exclusively, never through a symbolic link.
    [[nodiscard]] bool create_exclusive(const FOLDER& folder, const char* name, INT_U8 byte_order);

    INT_U32 tell() override;
    void seek(INT_U32 position, bool from_end) override;
    INT_S32 read(void* destination, INT_S32 count) override;
    // A write whose end would pass DATA_FILE_MAX_LENGTH writes nothing and
    // sets write_error, so the close reports it (0x1008).
    INT_S32 write(const void* source, INT_S32 count) override;

    // Writes buffered data and empties the buffer, keeping the logical position.
    void flush();
    // Writes what is buffered, then cuts a plain file to length (logical bytes);
    // the position moves to the new end when it lay past it. The stream's
    // error indicator is cleared, write_error is left to the caller. False for
    // a gzip file or when the cut fails.
    [[nodiscard]] bool truncate(INT_U32 length);
    bool eof();
    // Logical length (header byte not counted), including unflushed bytes.
    INT_S32 length();

    // Flushes and closes the gzip stream and the C stream; false when any write,
    // flush or close of the file's life failed. Called by close_data_file.
    bool close_streams();
    // Called by close_data_file after the streams are closed and before the
    // object is deleted; a derived file does its final work here (a package
    // member stores itself back). False reports a failure.
    virtual bool finish_close();

    // Field table (after DATA_DEVICE's failure and swap flags):
    INT_U8* buffer;       // owned, or lent by the pool slot pool_slot
    INT_S32 index;        // next byte to read or write in buffer
    INT_S32 fill;         // valid bytes in buffer
    INT_S32 size;         // buffer size as asked (a pool buffer may be larger)
    INT_S32 mode;         // 0 read, 1 write, 2 read and write
    FILE* stream;         // owned; null until opened
    INT_U8 header;        // 1: the first byte is the byte-order byte
    INT_U8 dirty;         // buffer holds bytes not yet written
    gzFile_s* gz;         // owned; non-null in gzip mode
    FOLDER folder;        // folder the file was opened in
    MARN_STRING name;     // file name given at open
    INT_U32 known_length; // physical length as last known, header included (the
                          // method length() takes the plain name)
    INT_U32 offset;       // physical offset of buffer byte 0 (uncompressed in gzip mode)
    INT_S16 pool_slot;    // pool slot of buffer, -1 for an own buffer
    // Set by any failed write or flush and by a failed close; a later good write
    // does not clear it, so a full disk is never reported as a complete file.
    INT_U8 write_error;

private:
    bool stream_seek(INT_U32 physical);
    INT_S32 stream_write(const void* data, INT_S32 count);
    INT_S32 stream_read(void* data, INT_S32 count);
    bool gz_seek_to_end(INT_U32* end_position);
    bool open_gz(const char* gz_mode);
    bool finish_open(const FOLDER& folder_in, const char* file_name, INT_S32 file_mode, INT_U8 byte_order,
                     bool compressed);
};

// Makes a file with buffer size -1 and opens it; null (nothing left behind) on
// failure. The caller owns the result and releases it with close_data_file.
[[nodiscard]] DATA_FILE* open_data_file(const FOLDER& folder, const char* name, INT_S32 mode, INT_U8 byte_order,
                                        bool compressed);

// Flushes, closes the gzip stream and the C stream, runs finish_close, deletes
// the file and sets *file to null. Nothing for a null pointer (true). False when
// a write, flush or close failed (last error 0x1008 with the file name) or the
// final work of a derived file failed.
bool close_data_file(DATA_FILE** file);

// Opens name for reading, hands the open file to load and closes it again:
// load's answer, false when the file cannot be opened.
template <class LOAD>
bool load_data_file(const FOLDER& folder, const char* name, INT_U8 byte_order, LOAD load)
{
    DATA_FILE* file = open_data_file(folder, name, 0, byte_order, false);
    if (file == nullptr)
        return false;
    const bool loaded = load(file);
    close_data_file(&file);
    return loaded;
}

// Replaces the process-wide buffer pool by count empty slots (count < 1: no
// pool). Buffers of slots still in use are not freed; the caller must not
// replace the pool while a file holds a slot.
void set_data_file_pool(INT_S16 count);
