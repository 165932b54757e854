#include "core/data_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "platform/linux/file_system.h"

INT_S32 file_cache_size = 524288;

namespace
{
const char* const SOURCE_PATH = "code/data_file";

// The buffer pool: three parallel arrays of count slots.
struct DATA_FILE_POOL
{
    INT_U8** buffers;
    INT_S32* sizes;
    INT_U8* in_use;
    INT_S16 count;
};
DATA_FILE_POOL pool = {nullptr, nullptr, nullptr, 0};

void release_pool()
{
    for (INT_S16 i = 0; i < pool.count; i++)
    {
        // A buffer still lent to a file is freed by that file's destructor,
        // which finds its slot gone.
        if (pool.buffers && !pool.in_use[i])
            free(pool.buffers[i]);
    }
    free(pool.buffers);
    free(pool.sizes);
    free(pool.in_use);
    pool = {nullptr, nullptr, nullptr, 0};
}

INT_S32 clamp_buffer_size(INT_S32 buffer_size)
{
    INT_S32 size = buffer_size == -1 ? file_cache_size : buffer_size;
    if (size < DATA_FILE_MIN_BUFFER)
        size = DATA_FILE_MIN_BUFFER;
    if (size > DATA_FILE_MAX_BUFFER)
        size = DATA_FILE_MAX_BUFFER;
    return size;
}
} // namespace

void set_data_file_pool(INT_S16 count)
{
    release_pool();
    if (count < 1)
        return;
    pool.buffers = static_cast<INT_U8**>(calloc(count, sizeof(INT_U8*)));
    pool.sizes = static_cast<INT_S32*>(calloc(count, sizeof(INT_S32)));
    pool.in_use = static_cast<INT_U8*>(calloc(count, sizeof(INT_U8)));
    if (!pool.buffers || !pool.sizes || !pool.in_use)
    {
        release_pool();
        return;
    }
    pool.count = count;
}

DATA_FILE::DATA_FILE(INT_S32 buffer_size)
    : buffer(nullptr), index(0), fill(0), size(clamp_buffer_size(buffer_size)), mode(0), stream(nullptr),
      header(0), dirty(0), gz(nullptr), folder(), name(), known_length(0), offset(0), pool_slot(-1),
      write_error(0)
{
    if (pool.count > 0)
    {
        INT_S16 empty_slot = -1;
        for (INT_S16 i = 0; i < pool.count; i++)
        {
            if (pool.in_use[i])
                continue;
            if (pool.buffers[i] && pool.sizes[i] >= size)
            {
                pool.in_use[i] = 1;
                buffer = pool.buffers[i];
                pool_slot = i;
                break;
            }
            if (!pool.buffers[i] && empty_slot < 0)
                empty_slot = i;
        }
        if (!buffer && empty_slot >= 0)
        {
            INT_U8* fresh = static_cast<INT_U8*>(malloc(size));
            if (fresh)
            {
                pool.buffers[empty_slot] = fresh;
                pool.sizes[empty_slot] = size;
                pool.in_use[empty_slot] = 1;
                buffer = fresh;
                pool_slot = empty_slot;
            }
        }
    }
    if (!buffer)
    {
        buffer = static_cast<INT_U8*>(malloc(size));
        if (!buffer)
            report_error(0x0015);
    }
}

DATA_FILE::~DATA_FILE()
{
    // close_data_file normally closed the streams already; a file deleted
    // without it must not keep its descriptor.
    if (gz)
        gzclose(gz);
    if (stream)
        close_file(stream);
    if (pool_slot >= 0 && pool_slot < pool.count && pool.buffers[pool_slot] == buffer && pool.in_use[pool_slot])
        pool.in_use[pool_slot] = 0;
    else
        free(buffer);
}

bool DATA_FILE::open_gz(const char* gz_mode)
{
    // The gzip layer gets its own descriptor so that gzclose leaves the C
    // stream open for close_data_file.
    fflush(stream);
    int fd = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    gz = gzdopen(fd, gz_mode);
    if (!gz)
    {
        close(fd);
        return false;
    }
    return true;
}

bool DATA_FILE::gz_seek_to_end(INT_U32* end_position)
{
    // zlib cannot seek from the end: decompress forward through the buffer.
    for (;;)
    {
        int n = gzread(gz, buffer, static_cast<unsigned>(size));
        if (n < 0)
            return false;
        if (n == 0)
            break;
    }
    z_off_t position = gztell(gz);
    if (position < 0 || position > INT_MAX)
        return false;
    *end_position = static_cast<INT_U32>(position);
    return true;
}

bool DATA_FILE::stream_seek(INT_U32 physical)
{
    if (gz)
        return gzseek(gz, static_cast<z_off_t>(physical), SEEK_SET) >= 0;
    if (stream)
        return fseek(stream, static_cast<long>(physical), SEEK_SET) == 0;
    return false;
}

INT_S32 DATA_FILE::stream_write(const void* data, INT_S32 count)
{
    if (gz)
    {
        int n = gzwrite(gz, data, static_cast<unsigned>(count));
        return n < 0 ? 0 : n;
    }
    return static_cast<INT_S32>(fwrite(data, 1, static_cast<size_t>(count), stream));
}

INT_S32 DATA_FILE::stream_read(void* data, INT_S32 count)
{
    if (gz)
    {
        int n = gzread(gz, data, static_cast<unsigned>(count));
        return n < 0 ? 0 : n;
    }
    return static_cast<INT_S32>(fread(data, 1, static_cast<size_t>(count), stream));
}

bool DATA_FILE::open(const FOLDER& folder_in, const char* file_name, INT_S32 file_mode, INT_U8 byte_order,
                     bool compressed)
{
    static const char* const stream_modes[3] = {"rb", "wb", "r+b"};
    if (stream || !file_name || !file_name[0] || file_mode < 0 || file_mode > 2)
        return false;
    stream = open_file_in_folder(&folder_in, file_name, stream_modes[file_mode]);
    if (!stream)
        return false;
    return finish_open(folder_in, file_name, file_mode, byte_order, compressed);
}

bool DATA_FILE::create_exclusive(const FOLDER& folder_in, const char* file_name, INT_U8 byte_order)
{
    char path[FILE_PATH_SIZE];
    if (stream || !file_name || !file_name[0] || !join_folder_path(&folder_in, file_name, path))
        return false;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    stream = fdopen(fd, "wb");
    if (!stream)
    {
        close(fd);
        unlink(path);
        return false;
    }
    return finish_open(folder_in, file_name, 1, byte_order, false);
}

bool DATA_FILE::finish_open(const FOLDER& folder_in, const char* file_name, INT_S32 file_mode, INT_U8 byte_order,
                            bool compressed)
{
    // The data file is the buffer; a second one in the C library only costs copies.
    setvbuf(stream, nullptr, _IONBF, 0);
    mode = file_mode;
    index = fill = 0;
    dirty = 0;
    bool ok = true;
    long end = 0;
    INT_U32 gz_end = 0;
    INT_U8 byte = 0;

    if (byte_order == 255)
    {
        header = 1;
        swap = 0;
        if (mode == 1)
        {
            if (compressed)
                ok = open_gz("wb") && gzwrite(gz, &byte, 1) == 1;
            else if (fwrite(&byte, 1, 1, stream) != 1)
                write_error = 1;
            known_length = offset = 1;
        }
        else if (mode == 2)
        {
            ok = fseek(stream, 0, SEEK_SET) == 0;
            if (ok && compressed)
            {
                ok = open_gz("rb");
                if (ok && gzread(gz, &byte, 1) == 1)
                    swap = byte;
                ok = ok && gz_seek_to_end(&gz_end);
                known_length = offset = gz_end;
            }
            else if (ok)
            {
                if (fread(&byte, 1, 1, stream) == 1)
                {
                    swap = byte;
                    ok = fseek(stream, 0, SEEK_END) == 0;
                }
                else
                {
                    // Empty: it becomes a file of this byte order.
                    byte = 0;
                    ok = fseek(stream, 0, SEEK_SET) == 0;
                    if (ok && fwrite(&byte, 1, 1, stream) != 1)
                        write_error = 1;
                }
                end = ok ? ftell(stream) : -1;
                ok = ok && end >= 0 && end <= INT_MAX;
                known_length = offset = static_cast<INT_U32>(end < 0 ? 0 : end);
            }
        }
        else
        {
            ok = fseek(stream, 0, SEEK_SET) == 0;
            if (ok && compressed)
            {
                ok = open_gz("rb") && gz_seek_to_end(&gz_end) && gzseek(gz, 0, SEEK_SET) == 0;
                known_length = gz_end;
                if (ok && gzread(gz, &byte, 1) == 1)
                    swap = byte;
            }
            else if (ok)
            {
                ok = fseek(stream, 0, SEEK_END) == 0;
                end = ok ? ftell(stream) : -1;
                ok = ok && end >= 0 && end <= INT_MAX && fseek(stream, 0, SEEK_SET) == 0;
                known_length = static_cast<INT_U32>(end < 0 ? 0 : end);
                if (ok && fread(&byte, 1, 1, stream) == 1)
                    swap = byte;
            }
            offset = 1;
        }
    }
    else
    {
        header = 0;
        swap = byte_order;
        if (mode == 1)
        {
            if (compressed)
                ok = open_gz("wb");
            known_length = offset = 0;
        }
        else if (mode == 2)
        {
            if (compressed)
            {
                ok = fseek(stream, 0, SEEK_SET) == 0 && open_gz("rb") && gz_seek_to_end(&gz_end);
                known_length = offset = gz_end;
            }
            else
            {
                ok = fseek(stream, 0, SEEK_END) == 0;
                end = ok ? ftell(stream) : -1;
                ok = ok && end >= 0 && end <= INT_MAX;
                known_length = offset = static_cast<INT_U32>(end < 0 ? 0 : end);
            }
        }
        else
        {
            if (compressed)
            {
                ok = open_gz("rb") && gz_seek_to_end(&gz_end) && gzseek(gz, 0, SEEK_SET) == 0;
                known_length = gz_end;
            }
            else
            {
                ok = fseek(stream, 0, SEEK_END) == 0;
                end = ok ? ftell(stream) : -1;
                ok = ok && end >= 0 && end <= INT_MAX && fseek(stream, 0, SEEK_SET) == 0;
                known_length = static_cast<INT_U32>(end < 0 ? 0 : end);
            }
            offset = 0;
        }
    }

    if (!ok)
    {
        if (gz)
            gzclose(gz);
        gz = nullptr;
        close_file(stream);
        stream = nullptr;
        known_length = offset = 0;
        header = 0;
        write_error = 0;
        return false;
    }
    folder = folder_in;
    name.set(file_name);
    return true;
}

DATA_FILE* open_data_file(const FOLDER& folder, const char* name, INT_S32 mode, INT_U8 byte_order, bool compressed)
{
    DATA_FILE* file = new DATA_FILE(-1);
    if (!file->open(folder, name, mode, byte_order, compressed))
    {
        delete file;
        return nullptr;
    }
    return file;
}

bool DATA_FILE::close_streams()
{
    if (!stream)
        return true;
    flush();
    bool ok = !write_error;
    if (gz)
    {
        int result = gzclose(gz);
        gz = nullptr;
        if (result != Z_OK && mode != 0)
            ok = false;
    }
    if (mode != 0 && fflush(stream) != 0)
        ok = false;
    if (close_file(stream) != 0 && mode != 0)
        ok = false;
    stream = nullptr;
    if (!ok)
        write_error = 1;
    return ok;
}

bool DATA_FILE::finish_close()
{
    return true;
}

bool close_data_file(DATA_FILE** file)
{
    if (!file || !*file)
        return true;
    DATA_FILE* closing = *file;
    *file = nullptr;
    bool ok = closing->close_streams();
    if (!ok)
        set_last_error_and_log(0x1008, closing->name.text, SOURCE_PATH, __LINE__);
    if (!closing->finish_close())
        ok = false;
    delete closing;
    return ok;
}

INT_U32 DATA_FILE::tell()
{
    return offset + index - header;
}

INT_S32 DATA_FILE::length()
{
    if (!stream)
        return 0;
    INT_S32 known = static_cast<INT_S32>(known_length) - header;
    INT_S32 buffered = static_cast<INT_S32>(offset + fill) - header;
    return known > buffered ? known : buffered;
}

bool DATA_FILE::eof()
{
    if (gz)
        return index < fill ? false : gzeof(gz) != 0;
    if (!stream)
        return true;
    if (index < fill)
        return false;
    return feof(stream) != 0;
}

void DATA_FILE::seek(INT_U32 position, bool from_end)
{
    INT_U32 target = from_end ? position + static_cast<INT_U32>(length()) : position;
    INT_U32 physical = target + header;
    if (physical == offset + index)
        return;
    if (offset <= physical && physical <= offset + fill)
    {
        index = static_cast<INT_S32>(physical - offset);
        return;
    }
    flush();
    if (stream)
        stream_seek(physical);
    offset = physical;
}

void DATA_FILE::flush()
{
    if (!stream)
        return;
    if (dirty && fill >= 1)
    {
        // A plain stream is always positioned first: C streams need a seek
        // between reading and writing.
        bool placed = true;
        if (!gz || offset < known_length)
            placed = stream_seek(offset);
        if (!placed || stream_write(buffer, fill) != fill)
            write_error = 1;
    }
    offset += static_cast<INT_U32>(fill);
    if (offset > known_length)
        known_length = offset;
    if (index < fill)
    {
        offset = offset - static_cast<INT_U32>(fill) + static_cast<INT_U32>(index);
        stream_seek(offset);
    }
    index = fill = 0;
    dirty = 0;
}

INT_S32 DATA_FILE::write(const void* source, INT_S32 count)
{
    if (count < 1 || !stream)
        return 0;
    if (mode == 0)
        report_error(0x000F);
    // Past the largest length an open accepts the file could not be opened
    // again, and past 4 GiB the 32-bit positions wrap to the file's start.
    if (static_cast<INT_U64>(offset) + static_cast<INT_U64>(index) + static_cast<INT_U64>(count) >
        DATA_FILE_MAX_LENGTH)
    {
        write_error = 1;
        return 0;
    }
    if (index + static_cast<INT_S64>(count) >= size)
        flush();
    if (count < size)
    {
        memcpy(buffer + index, source, static_cast<size_t>(count));
        index += count;
        if (fill < index)
            fill = index;
        dirty = 1;
        return count;
    }
    if (!gz && !stream_seek(offset))
    {
        write_error = 1;
        return 0;
    }
    INT_S32 written = stream_write(source, count);
    if (written < count)
        write_error = 1;
    if (written >= 1)
    {
        offset += static_cast<INT_U32>(written);
        if (offset > known_length)
            known_length = offset;
    }
    return written;
}

bool DATA_FILE::truncate(INT_U32 length)
{
    if (!stream || gz || mode == 0)
        return false;
    flush();
    INT_U32 physical = length + header;
    if (physical < length || ftruncate(fileno(stream), static_cast<off_t>(physical)) != 0)
        return false;
    clearerr(stream);
    known_length = physical;
    if (offset > physical)
        offset = physical;
    return stream_seek(offset);
}

INT_S32 DATA_FILE::read(void* destination, INT_S32 count)
{
    if (!stream || count < 1)
        return 0;
    if (mode == 1)
        report_error(0x000E);
    INT_U8* out = static_cast<INT_U8*>(destination);
    INT_S32 delivered = 0;
    // A read larger than what is buffered refills the whole buffer as often as
    // needed.
    for (;;)
    {
        INT_S32 wanted = count - delivered;
        INT_S32 avail = fill - index;
        if (avail >= wanted)
        {
            memcpy(out + delivered, buffer + index, static_cast<size_t>(wanted));
            index += wanted;
            return count;
        }
        if (avail > 0)
        {
            memcpy(out + delivered, buffer + index, static_cast<size_t>(avail));
            index += avail;
            delivered += avail;
        }
        if (dirty)
        {
            flush();
            if (!gz)
                stream_seek(offset);
        }
        else
        {
            offset += static_cast<INT_U32>(fill);
        }
        fill = stream_read(buffer, size);
        index = 0;
        if (fill <= 0)
        {
            fill = 0;
            return delivered;
        }
    }
}
