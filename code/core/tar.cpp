/*
 * Extracts a tar archive into a target folder, one 512-byte header at a time. Each header's
 * checksum and its octal size and mode fields are checked, and the ustar prefix is joined to the
 * name. The name is then split into components, which may not be absolute, hold "..", or pass
 * through a symbolic link. Directory entries set a folder path and mode, regular files are written
 * to a temporary file and renamed over their name, and every other type has its data skipped. A
 * progress callback hears the start, each entry with a percentage, and the end, and each failure
 * is reported on the platform stream.
 */
#include "core/tar.h"
#include "core/system_text.h"

#include "core/data_file.h"
#include "core/debug_stream.h"
#include "core/folder.h"
#include "platform/linux/file_system.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Archives are whole 512-byte blocks: each header takes one, and entry data is padded up to a
// block boundary, so data is always read and skipped a block at a time.
constexpr INT_S32 BLOCK = 512;

// ustar header layout: offsets and widths.
constexpr int NAME_OFFSET = 0, NAME_SIZE = 100;
constexpr int MODE_OFFSET = 100, MODE_SIZE = 8;
constexpr int SIZE_OFFSET = 124, SIZE_SIZE = 12;
constexpr int CHECKSUM_OFFSET = 148, CHECKSUM_SIZE = 8;
constexpr int TYPE_OFFSET = 156;
// The "ustar" magic here decides whether the prefix field, which carries the leading part of names
// too long for the name field, is joined before the name.
constexpr int MAGIC_OFFSET = 257;
constexpr int PREFIX_OFFSET = 345, PREFIX_SIZE = 155;

const char* const OPEN_FAILED = "Error: Unable to open tar file";
const char* const CHECKSUM_FAILED = "Error: Checksum failed";
const char* const FOLDER_FAILED = "Error: Unable to create folder";
const char* const SET_PATH_FAILED = "Error: Unable to open to set path";
const char* const OUTPUT_FAILED = "Error: Unable to open output file";
const char* const READ_FAILED = "Error: Read error, tar file is corrupt!";
const char* const WRITE_FAILED = "Error: Write error, output file corrupt!";
const char* const UNSAFE_NAME = "Error: Entry name is absolute or leaves the target folder";

// Writes only when a platform stream exists and has any flag set; otherwise the message is
// dropped.
void report(const char* message)
{
    DEBUG_STREAM* stream = marn_platform_stream();
    if (stream != nullptr && stream->flags != 0)
        debug_printf_at(stream, nullptr, 0, message, 1);
}

bool fail(const char* message)
{
    report(message);
    return false;
}

// An octal header field. Leading blanks are skipped; the digits must end at a
// zero byte, a blank or the end of the field. A field with no digits holds 0;
// anything else does not parse.
bool parse_octal(const INT_U8* field, int width, INT_U64* out)
{
    int i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    // Example: "0000644" followed by a zero byte gives 0644, which is 420; "  17 " gives 15; "12x"
    // does not parse.
    INT_U64 number = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Above this value a three-bit shift would lose high bits, so such a field is refused
        // instead of wrapping.
        if (number > (UINT64_MAX >> 3))
            return false;
        number = (number << 3) | static_cast<INT_U64>(field[i] - '0');
    }
    for (; i < width; ++i)
        if (field[i] != '\0' && field[i] != ' ')
            return false;
    *out = number;
    return true;
}

std::string field_text(const INT_U8* field, int width)
{
    const char* text = reinterpret_cast<const char*>(field);
    // strnlen stops at the field's width, so a name filling all 100 bytes with no zero byte is
    // read whole and never past the field.
    return std::string(text, strnlen(text, static_cast<size_t>(width)));
}

// The components of a relative entry name, "." and empty ones dropped. False
// for an absolute name or one with a ".." component.
bool safe_components(const std::string& name, std::vector<std::string>* parts)
{
    parts->clear();
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    // Example: "a/./b//c/" gives a, b and c, because the loop runs once more at start == size and
    // the empty part a trailing slash leaves is dropped; "a/../b" fails.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts->push_back(part);
        start = slash + 1;
    }
    return true;
}

std::string join(const std::vector<std::string>& parts, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '/';
        text += parts[i];
    }
    return text;
}

// True when none of the first count components below the target exists as a
// symbolic link, so that nothing is made or written through one.
bool no_links(const FOLDER* target, const std::vector<std::string>& parts, size_t count)
{
    // lstat looks at a link itself rather than its target; the walk answers true at the first
    // component lstat fails on, so only components it can examine are checked.
    std::string path = target->path;
    for (size_t i = 0; i < count; ++i) {
        path += '/';
        path += parts[i];
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return true;
        if (S_ISLNK(status.st_mode))
            return false;
    }
    return true;
}

bool skip_blocks(DATA_FILE* archive, INT_U64 size)
{
    INT_U8 block[BLOCK];
    // Example: size 700 reads two blocks, counting 512 then 188; size 0 reads nothing. A read that
    // returns no bytes means the archive ended early.
    for (INT_U64 left = size; left > 0;) {
        if (archive->read(block, BLOCK) == 0)
            return false;
        left -= left < static_cast<INT_U64>(BLOCK) ? left : BLOCK;
    }
    return true;
}

// Writes the entry's data to a fresh file beside the target name (created
// exclusively, never through a link), sets its mode and renames it over the
// name, so an existing link at the name is replaced, not followed. The partial
// file is removed on failure.
bool write_file(DATA_FILE* archive, const FOLDER& work, const std::string& file_name, INT_U64 size, INT_U16 mode)
{
    // The process id and this counter, which keeps counting across calls, make each temporary name
    // distinct; up to 16 names are tried until one is created.
    static unsigned serial = 0;
    DATA_FILE* output = new DATA_FILE(-1);
    std::string temporary;
    bool created = false;
    for (int attempt = 0; attempt < 16 && !created; ++attempt) {
        char suffix[64];
        snprintf(suffix, sizeof suffix, ".%ld.%u.part", static_cast<long>(getpid()), serial++);
        // Example: entry "notes.txt" in process 1234 first tries ".notes.txt.1234.0.part" in the
        // same work folder.
        temporary = "." + file_name + suffix;
        created = output->create_exclusive(work, temporary.c_str(), 0);
    }
    if (!created) {
        delete output;
        return fail(OUTPUT_FAILED);
    }

    const char* message = nullptr;
    INT_U8 block[BLOCK];
    for (INT_U64 left = size; left > 0 && message == nullptr;) {
        // Each pass reads a whole block, consuming the padding, but writes only the bytes that
        // belong to the entry; for 700 bytes that is 512, then 188.
        INT_S32 want = left < static_cast<INT_U64>(BLOCK) ? static_cast<INT_S32>(left) : BLOCK;
        if (archive->read(block, BLOCK) < want)
            message = READ_FAILED;
        else if (output->write(block, want) != want)
            message = WRITE_FAILED;
        left -= static_cast<INT_U64>(want);
    }
    // The output is closed before chmod and rename so the renamed file holds all its data; a close
    // failure counts only when nothing failed earlier.
    if (!close_data_file(&output) && message == nullptr)
        message = WRITE_FAILED;
    if (message == nullptr && mode != 0 && !chmod_file(&work, temporary.c_str(), mode))
        message = WRITE_FAILED;
    char from[FILE_PATH_SIZE];
    char to[FILE_PATH_SIZE];
    // Without a full path for the temporary name neither the rename nor the unlink below can run,
    // so this failure returns at once.
    if (!join_folder_path(&work, temporary.c_str(), from)) {
        return fail(message != nullptr ? message : OUTPUT_FAILED);
    }
    if (message == nullptr && (!join_folder_path(&work, file_name.c_str(), to) || rename(from, to) != 0))
        message = OUTPUT_FAILED;
    if (message != nullptr) {
        unlink(from);
        return fail(message);
    }
    return true;
}

} // namespace

const char* tar_type_description(char type)
{
    // One static buffer is overwritten by every call, so the text must be used before the next
    // call.
    static char text[160];
    const char* description;
    switch (type) {
    case '0': description = "Normal file"; break;
    case '1': description = "Hard link"; break;
    case '2': description = "Symbolic link"; break;
    case '3': description = "Character special"; break;
    case '4': description = "Block special"; break;
    case '5': description = "Directory"; break;
    case '6': description = "FIFO"; break;
    case '7': description = "Contiguous file"; break;
    case 'g': description = "global extended header with meta data (POSIX.1-2001)"; break;
    case 'x': description = "extended header with meta data for the next file in the archive (POSIX.1-2001)"; break;
    default: description = nullptr; break;
    }
    if (description != nullptr)
        snprintf(text, sizeof text, "%c - %s", type, description);
    else if (type >= 'A' && type <= 'Z')
        snprintf(text, sizeof text, "%c - %s%s", type, "All other values \treserved for future standardization",
                 "Vendor specific extensions (POSIX.1-1988)");
    else
        snprintf(text, sizeof text, "%c - %s", type, "All other values \treserved for future standardization");
    return text;
}

bool tar_extract(const FOLDER& folder, const char* name, FOLDER* target, bool compressed,
                 TAR_PROGRESS_CALLBACK progress, PTR_INT_CAST user_value, bool verbose)
{
    // The callback first hears a null name at 0 percent, then each extracted entry with its
    // percentage, and finally a null name at 100.
    if (progress != nullptr)
        progress(nullptr, 0, user_value);
    if (target == nullptr)
        return fail(OPEN_FAILED);
    DATA_FILE* archive = open_data_file(folder, name, 0, 0, compressed);
    if (archive == nullptr)
        return fail(OPEN_FAILED);
    // A zero or negative length becomes 0; the total both scales the percentage and bounds each
    // entry's data below.
    INT_U64 total = static_cast<INT_U64>(archive->length() > 0 ? archive->length() : 0);

    // Every failure below closes the archive and answers false.
    auto stop = [&archive](const char* message) {
        close_data_file(&archive);
        return fail(message);
    };

    INT_U8 header[BLOCK];
    std::vector<std::string> parts;
    // The loop ends at end of file, at a read that yields no bytes, or at an all-zero block, the
    // archive's end marker; a partial header is corruption.
    for (;;) {
        if (archive->eof())
            break;
        INT_S32 got = archive->read(header, BLOCK);
        if (got == 0)
            break;
        if (got < BLOCK)
            return stop(READ_FAILED);
        bool all_zero = true;
        for (INT_S32 i = 0; i < BLOCK && all_zero; ++i)
            all_zero = header[i] == 0;
        if (all_zero)
            break;

        // A checksum field starting with a zero byte is not checked. The sum counts every header
        // byte, with the checksum field itself taken as eight blanks, 256 in all.
        if (header[CHECKSUM_OFFSET] != 0) {
            INT_U64 stored = 0;
            if (!parse_octal(header + CHECKSUM_OFFSET, CHECKSUM_SIZE, &stored))
                return stop(READ_FAILED);
            INT_U64 sum = 0;
            for (INT_S32 i = 0; i < BLOCK; ++i)
                sum += i >= CHECKSUM_OFFSET && i < CHECKSUM_OFFSET + CHECKSUM_SIZE ? ' ' : header[i];
            if (sum != stored)
                return stop(CHECKSUM_FAILED);
        }

        INT_U64 position = archive->tell();
        // The position just after the header gives the percentage; for example 5120 of 10240 bytes
        // gives 50.
        INT_S16 percent = static_cast<INT_S16>(total > 0 ? position * 100 / total : 0);

        std::string entry_name = field_text(header + NAME_OFFSET, NAME_SIZE);
        std::string prefix = field_text(header + PREFIX_OFFSET, PREFIX_SIZE);
        // Example: prefix "usr/share" and name "doc/a" join to "usr/share/doc/a".
        if (memcmp(header + MAGIC_OFFSET, "ustar", 5) == 0 && !prefix.empty())
            entry_name = prefix + "/" + entry_name;

        INT_U64 size = 0;
        INT_U64 mode_bits = 0;
        if (!parse_octal(header + SIZE_OFFSET, SIZE_SIZE, &size) ||
            !parse_octal(header + MODE_OFFSET, MODE_SIZE, &mode_bits))
            return stop(READ_FAILED);
        // Data that cannot be in the archive: refuse before reading garbage.
        if (size > total || position > total - size)
            return stop(READ_FAILED);
        // Only permission, set-id and sticky bits are kept; for example 0100644 becomes 0644.
        INT_U16 mode = static_cast<INT_U16>(mode_bits & 07777);

        char type = static_cast<char>(header[TYPE_OFFSET]);
        // A zero type byte is a normal file, and a normal file whose name ends in '/' is taken as
        // a directory.
        if (type == '\0')
            type = '0';
        if (type == '0' && !entry_name.empty() && entry_name.back() == '/')
            type = '5';

        if (verbose)
            debug_printf(marn_platform_stream(), "tar: %s (%s - %d bytes)\n", entry_name.c_str(),
                         tar_type_description(type), static_cast<int>(size));

        // Only directories and regular files are extracted; links, devices, FIFOs and extended
        // headers go to the skipping branch below.
        if (type == '5' || type == '0') {
            if (!safe_components(entry_name, &parts))
                return stop(UNSAFE_NAME);
            // Example: directory "a/b/" gives 2 folder components; file "a/b/c.txt" gives 2 folder
            // components and the file name "c.txt".
            size_t folder_parts = type == '5' ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
            // A file whose name leaves no component, such as ".", has nothing to write to.
            if (type == '0' && parts.empty())
                return stop(UNSAFE_NAME);
            // An existing link at a file's own name is replaced by the rename,
            // never followed; links on the way there are refused.
            if (!no_links(target, parts, folder_parts))
                return stop(UNSAFE_NAME);
            // Archive names are the system's bytes; the folder operations take
            // library texts.
            for (std::string& part : parts)
                part = text_from_system_text(part.c_str());
            std::string shown = entry_name;
            if (type == '5' && !shown.empty() && shown.back() == '/')
                shown.pop_back();

            // Each entry starts from a copy of the target, so one entry's path does not carry over
            // to the next.
            FOLDER work(*target);
            if (type == '5') {
                if (!parts.empty()) {
                    std::string path = "$here/" + join(parts, folder_parts);
                    if (!work.set_path(path.c_str(), 1, target, 0, 0, 0))
                        return stop(FOLDER_FAILED);
                    // Going up one level lets chmod name the directory's last component inside its
                    // parent; a chmod failure is not reported.
                    if (mode != 0 && folder_go_up(&work))
                        chmod_file(&work, parts.back().c_str(), mode);
                }
                // Any data a directory entry declares is skipped so that the next read lands on a
                // header.
                if (!skip_blocks(archive, size))
                    return stop(READ_FAILED);
                if (progress != nullptr)
                    progress(shown.c_str(), percent, user_value);
            } else {
                if (folder_parts > 0) {
                    std::string path = "$here/" + join(parts, folder_parts);
                    if (!work.set_path(path.c_str(), 0, target, 0, 0, 0))
                        return stop(SET_PATH_FAILED);
                }
                // write_file has already reported its failure, so the archive is only closed here,
                // without a second report.
                if (!write_file(archive, work, parts.back(), size, mode)) {
                    close_data_file(&archive);
                    return false;
                }
                if (progress != nullptr)
                    progress(entry_name.c_str(), percent, user_value);
            }
        } else {
            report("tar: WARNING unsupported file type skipped");
            // The unsupported entry's data blocks must be consumed, or the next header read would
            // start inside them.
            if (!skip_blocks(archive, size))
                return stop(READ_FAILED);
            if (progress != nullptr)
                progress(nullptr, percent, user_value);
        }
    }
    if (progress != nullptr)
        progress(nullptr, 100, user_value);
    close_data_file(&archive);
    return true;
}
