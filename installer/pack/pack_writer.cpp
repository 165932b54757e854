/*
 * Builds an installer from a description: pack_installer checks the options and the installer
 * image, loads the description and its skin into a DATABASE, then makes a private WORK_FOLDER
 * beside the output. build_package stores the members, the chosen fonts and the serialized
 * database in package.pkg there, then reads the closed package back to check it. Unless only the
 * package is wanted, copy_image copies the installer's ELF image and append_installation_stream
 * writes the package after it as a header and blocks. Only the finished file is renamed onto the
 * output; after any earlier return, WORK_FOLDER's destructor removes the folder and what it holds.
 */
#include "pack_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include "core/data_file.h"
#include "core/folder.h"
#include "core/package.h"
#include "core/system_text.h"
#include "database.h"
#include "elf_end.h"
#include "graphics/font.h"
#include "pack_description.h"
#include "skin.h"
#include "stand_in_fonts.h"
#include "unpack_stream.h"
#include "wm/dialog.h"
#include "wm/style_set.h"

namespace
{
// A folder made for this run beside the output; removed with its files.
class WORK_FOLDER
{
public:
    // Makes a uniquely named folder in the output's own folder ("." when the output has no slash),
    // so the final rename stays within one folder; when mkdtemp fails, path stays empty and the
    // caller refuses.
    explicit WORK_FOLDER(const std::string& output)
    {
        const size_t slash = output.rfind('/');
        std::string pattern = (slash == std::string::npos ? std::string(".") : output.substr(0, slash)) +
                              "/.installer-pack-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX inside the buffer itself, so pattern then holds the
        // created folder's name.
        if (mkdtemp(&pattern[0]) != nullptr)
            path = pattern;
    }
    // Removes only the folder's direct entries and then the folder. The run puts only plain files
    // there, and a file already renamed onto the output is no longer among them.
    ~WORK_FOLDER()
    {
        if (path.empty())
            return;
        if (DIR* dir = opendir(path.c_str()))
        {
            while (dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlink((path + "/" + entry->d_name).c_str());
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    // Not copyable, so the folder is removed exactly once.
    WORK_FOLDER(const WORK_FOLDER&) = delete;
    WORK_FOLDER& operator=(const WORK_FOLDER&) = delete;

    // The path as a FOLDER for the library's file calls; a path longer than its buffer is cut
    // short by snprintf.
    FOLDER folder() const
    {
        FOLDER result;
        std::snprintf(result.path, sizeof result.path, "%s", path.c_str());
        return result;
    }
    std::string path;
};

// Splits a path at its last slash: "out/setup.bin" gives folder "out" and name "setup.bin", while
// a bare "setup.bin" gives folder ".".
FOLDER folder_of(const std::string& file, std::string* name)
{
    FOLDER folder;
    const size_t slash = file.rfind('/');
    std::snprintf(folder.path, sizeof folder.path, "%s", slash == std::string::npos ? "." : file.substr(0, slash).c_str());
    *name = slash == std::string::npos ? file : file.substr(slash + 1);
    return folder;
}

// Stores the message and returns false, so a refusal reads as return fail(...).
bool fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// 2^31 - 1, the largest length a 32-bit signed integer holds. It is checked against the package
// before it is written and against the finished installer.
constexpr INT_U64 PACK_MAX_BYTES = 2147483647u;

std::string too_large(const std::string& what, INT_U64 bytes)
{
    return what + " is too large (" + std::to_string(bytes) + " bytes): an installer and its package hold at most " +
           std::to_string(PACK_MAX_BYTES) + " bytes (2 GiB less one byte)";
}

// Styles a description leaves unset whose reset values would hide what they
// draw: without a skin the progress bar's fill has colour 0 and only its
// outline shows, and a focused button looks like every other (the focus
// shows as the mouse-over look, which the reset sets lack), so a keyboard
// user cannot tell what Return will press. Only colours still invisible are
// given a value; a button set with pictures of its own keeps its look.
void fill_unset_styles(DATABASE* database)
{
    // A colour whose top byte is 0 counts as unset here; only then does the bar fill get the blue,
    // and any other value is kept.
    WM_STYLE_SET& bar = database->progress_bar_style;
    if ((bar.highlight_colour >> 24) == 0)
        bar.highlight_colour = make_colour(255, 0x3C, 0x8C, 0xDC);   // the fill, a clear blue
    WM_DIALOG::init_default_styles();
    WM_STYLE_SET& buttons = default_dialog_contents_style;
    // A button set that names a non-empty picture file keeps its look even when both mouse-over
    // colours are unset.
    const bool pictures = buttons.image_filename != nullptr && buttons.image_filename[0] != '\0';
    if ((buttons.mouse_over_colour >> 24) == 0 && (buttons.mouse_over_text_colour >> 24) == 0 && !pictures)
    {
        buttons.mouse_over_colour = make_colour(255, 0x3C, 0x8C, 0xDC);   // the bar's blue
        buttons.mouse_over_text_colour = make_colour(255, 0xFF, 0xFF, 0xFF);
    }
}

// Loads the description's SKIN folder into the database (and the toolkit's
// shared sets, which the database stream carries). Relative paths and "$HERE"
// start at the description's folder; the path is stored as given.
void load_description_skin(DATABASE* database, const char* description_path)
{
    char resolved[PATH_MAX];
    // Nothing is loaded when there is no SKIN path, or when the description's own path cannot be
    // resolved to an absolute one.
    if (database->SKIN.path[0] == '\0' || realpath(description_path, resolved) == nullptr)
        return;
    const std::string given = database->SKIN.path;
    std::string folder = resolved;
    // Cutting at the last slash of the resolved path leaves the description's folder:
    // "/srv/p/setup.desc" gives "/srv/p".
    folder.erase(folder.rfind('/'));
    std::string text = given;
    // With that folder, "skins/blue" becomes "$HERE/skins/blue", and "/opt/skin" becomes
    // "$HERE/opt/skin" with the folder emptied. A path starting with "$" or ".." is passed on
    // unchanged.
    if (given[0] == '/') {
        folder.clear();   // "$HERE" is then the root
        text = "$HERE" + given;
    } else if (given[0] != '$' && given.compare(0, 2, "..") != 0) {
        text = "$HERE/" + given;
    }
    // load_skin_folder takes $HERE from data_folder, so data_folder points at the description's
    // folder for this one call and is restored afterwards.
    const FOLDER kept = database->data_folder;
    std::snprintf(database->data_folder.path, sizeof database->data_folder.path, "%s", folder.c_str());
    load_skin_folder(database, text.c_str());
    database->data_folder = kept;
    // Written back after loading, so the database keeps the path as the description gave it rather
    // than the rewritten text.
    std::snprintf(database->SKIN.path, sizeof database->SKIN.path, "%s", given.c_str());
}

// The dialog frame's gaps (dialog/background.ss) must leave room inside the
// installer dialog, else its footer and pages are hidden. A gap of 0xFFFF
// stands for the frame's border width, unknown here: counted as 0.
bool check_skin_gaps(const DATABASE& database, const char* description_path, INT_S32 line, std::string* error)
{
    // Reads the toolkit's shared frame set, which load_description_skin has just filled from the
    // skin.
    const WM_STYLE_SET& f = default_dialog_frame_style;
    const auto gap = [](INT_U16 value) { return value == 0xFFFF ? 0L : static_cast<long>(value); };
    // For example, border gaps of 10 and 10 and cell gaps of 4 and 4 sum to 28 across, which
    // passes for any DIALOG wider than 28.
    const long across = gap(f.border_left_gap) + gap(f.border_right_gap) + gap(f.cell_left_gap) + gap(f.cell_right_gap);
    const long down = gap(f.border_top_gap) + gap(f.border_bottom_gap) + gap(f.cell_bottom_gap);
    // Both sums must be strictly below the dialog's size; a sum equal to the width is refused.
    if (across < database.DIALOG.width && down < database.DIALOG.height)
        return true;
    return fail(error, std::string(description_path) + ":" + std::to_string(line) +
                           ": SKIN path: the gaps of dialog/background.ss (" + std::to_string(across) +
                           " pixels across, " + std::to_string(down) + " down) leave no room inside the " +
                           std::to_string(database.DIALOG.width) + "x" + std::to_string(database.DIALOG.height) +
                           " DIALOG: give gaps that sum below its width and height, or a larger DIALOG");
}

// Copies the first count bytes of source to a new file at target (mode 0755).
bool copy_image(const std::string& source, const std::string& target, INT_U64 count)
{
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // O_EXCL and O_NOFOLLOW make the open fail when target already exists or is a symbolic link,
    // so only a file this call creates is written.
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    bool ok = out >= 0;
    static char buffer[65536];
    while (ok && count > 0)
    {
        // Reads at most 64 KiB at a time, and fewer for the last part of count.
        const ssize_t got = read(in, buffer, count < sizeof buffer ? count : sizeof buffer);
        // A read of 0 bytes before count is reached, as with a source shorter than count, ends the
        // copy as a failure.
        ok = got > 0;
        // write may take fewer bytes than asked, so the rest of the chunk is written until all of
        // it is out or a write fails.
        for (ssize_t done = 0; ok && done < got;)
        {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            ok = put > 0;
            done += put;
        }
        count -= ok ? static_cast<INT_U64>(got) : 0;
    }
    // A failing close counts as a failed copy, since an error in written data can surface only
    // there.
    if (out >= 0 && close(out) != 0)
        ok = false;
    close(in);
    return ok;
}

// Writes package.pkg into the work folder in this order: the description's members, then the
// fonts, then database.bin. It then checks the closed package member by member, and returns false
// with error set on any failure.
bool build_package(const PACK_DESCRIPTION& description, DATABASE* database, const PACK_OPTIONS& options,
                   const WORK_FOLDER& work, std::string* error, PACK_REPORT* report)
{
    const FOLDER folder = work.folder();
    std::vector<PACK_MEMBER> members = description.members;
    if (!options.fonts.empty() || options.stand_in_fonts)
        for (INT_U8 i = 0; i < BUILTIN_FONT_COUNT; ++i)
        {
            const std::string source = !options.fonts.empty() ? options.fonts + "/" + builtin_font_file_name(i)
                                                              : stand_in_folder() + "/" + stand_in_face(i);
            struct stat info;
            // Each font source must be an existing regular file; the first that is not ends the
            // run, with a message suited to where it was sought.
            if (stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                return fail(error, !options.fonts.empty() ? "fonts: missing file \"" + source + "\""
                                                          : missing_fonts_message(source));
            members.push_back(PACK_MEMBER{builtin_font_file_name(i), source});
        }

    // The database goes in last, written through the byte-order mode.
    DATA_FILE* file = open_data_file(folder, "database.bin", 1, 255, false);
    if (file == nullptr)
        return fail(error, work.path + "/database.bin: cannot create");
    // The database is written and the file closed before either result is checked, so a failed
    // write still closes the file.
    const bool written = database->put_to_data_device(file);
    if (!close_data_file(&file) || !written)
        return fail(error, work.path + "/database.bin: write failed");
    // Added after the fonts, so database.bin is the last member.
    members.push_back(PACK_MEMBER{"database.bin", work.path + "/database.bin"});

    // The package and the installer that carries it are read with 32-bit
    // signed lengths: refuse before writing what could never be unpacked.
    std::vector<INT_U64> lengths;
    INT_U64 total = 0;
    for (const PACK_MEMBER& member : members)
    {
        struct stat info;
        // A source that cannot be stat'ed counts as 0 bytes here.
        lengths.push_back(stat(member.source.c_str(), &info) == 0 ? static_cast<INT_U64>(info.st_size) : 0);
        total += lengths.back();
    }
    // For example, members of 1.5 GiB and 0.6 GiB sum to more than 2147483647 bytes and are
    // refused before package.pkg is made.
    if (total > PACK_MAX_BYTES)
        return fail(error, too_large("the package", total));

    // A package block size of 0 in the options asks least_waste_block_size to choose, and the
    // report records that the tool chose it.
    INT_U32 block_size = options.package_block_size;
    if (block_size == 0)
    {
        block_size = least_waste_block_size(lengths);
        report->block_size_chosen = true;
    }
    report->package_block_size = block_size;
    PACKAGE* package = new PACKAGE(folder, "package.pkg", true, static_cast<INT_S32>(block_size), true, false);
    if (package->file == nullptr)
    {
        delete package;
        return fail(error, work.path + "/package.pkg: cannot create");
    }
    for (const PACK_MEMBER& member : members)
    {
        std::string name;
        // Each source is added from its own folder under its file name, and stored under the
        // member's packed name.
        const FOLDER source_folder = folder_of(member.source, &name);
        // The source is a path in the system's bytes; the library joins library names.
        const std::string library_name = text_from_system_text(name.c_str());
        if (!package_add_file(package, source_folder, library_name.c_str(), member.name.c_str()))
        {
            delete package;
            return fail(error, member.source + ": cannot be stored as \"" + member.name + "\"");
        }
    }
    // The directory is written when the package closes; a write failure there
    // shows only when the result is read back, so every member is checked.
    delete package;
    package = new PACKAGE(folder, "package.pkg", false, -1, true, true);
    // whole starts false when the reopened package has no file or has a write error.
    bool whole = package->file != nullptr && !package->file->write_error;
    for (const PACK_MEMBER& member : members)
    {
        PACKAGE_ENTRY entry{};
        struct stat info;
        // Each member must be listed, and its stored length must equal its source's size now. Once
        // whole is false the remaining checks are skipped, but each entry is still cleared.
        whole = whole && package_entry_exists(package, member.name.c_str(), &entry) &&
                stat(member.source.c_str(), &info) == 0 && entry.length == static_cast<INT_U64>(info.st_size);
        package_clear_entry(&entry);
    }
    delete package;
    if (!whole)
        return fail(error, work.path + "/package.pkg: write failed");
    return true;
}
} // namespace

// Tries each power of two from 64 to 1048576 and keeps the one with the fewest total bytes; on a
// tie the smaller size stays. For a single 100-byte member, 64 costs 2 x 72 = 144 bytes, 128 costs
// 136 and 256 costs 264, so 128 is chosen. With no lengths every size costs 0, and 64 is returned.
INT_U32 least_waste_block_size(const std::vector<INT_U64>& lengths)
{
    // A member takes at least one block; every block carries 8 bytes of link
    // and count besides its data. The entry records do not depend on the size.
    INT_U32 best = 4096;
    long double best_bytes = -1;
    for (INT_U32 size = 64; size <= 1048576; size *= 2)
    {
        long double bytes = 0;
        for (INT_U64 length : lengths)
        {
            // An empty member still takes one block; any other length is rounded up to whole
            // blocks, so 300 bytes at size 128 take 3 blocks.
            const INT_U64 blocks = length == 0 ? 1 : (length + size - 1) / size;
            // Summed as long double, so the total does not wrap as an integer sum could.
            bytes += static_cast<long double>(blocks) * (size + 8);
        }
        if (best_bytes < 0 || bytes < best_bytes)
        {
            best_bytes = bytes;
            best = size;
        }
    }
    return best;
}

// Returns empty, not a refusal, when the file cannot be opened, its size cannot be read or its ELF
// sections cannot be parsed, and also when it has no debug bytes.
std::string debug_information_warning(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat info;
    INT_U64 bytes = 0;
    const bool read = fstat(fd, &info) == 0 && elf_debug_section_bytes(fd, static_cast<INT_U64>(info.st_size), &bytes);
    close(fd);
    if (!read || bytes == 0)
        return std::string();
    return path + ": the installer image carries " + std::to_string(bytes) +
           " bytes of debug information, and so does every setup packed from it: pack the installer of a Release "
           "build, or a copy made by strip --strip-debug";
}

// True only for a regular file that opens, whose ELF image end can be found and which has
// INSTALLER_MARK_SECTION.
bool is_installer_image(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    INT_U64 end = 0;
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    elf_image_end_fd(fd, static_cast<INT_U64>(info.st_size), &end) &&
                    elf_has_section(fd, static_cast<INT_U64>(info.st_size), INSTALLER_MARK_SECTION);
    close(fd);
    return ok;
}

// Writes a header after the output's current contents, carrying the block settings and the
// optional progress skin. The package's bytes follow as blocks of header.block_size, compressed at
// options.level when compression is on.
bool append_installation_stream(const std::string& output_path, const std::string& package_path,
                                const PACK_PROGRESS_SKIN& skin, const PACK_OPTIONS& options, std::string* error)
{
    std::string package_name;
    const FOLDER package_folder = folder_of(package_path, &package_name);
    APPENDED_DATA_HEADER header;
    header.block_size = options.stream_block_size;
    header.compressed = options.compressed ? 1 : 0;
    if (skin.present)
    {
        std::string image_name;
        const FOLDER image_folder = folder_of(skin.image, &image_name);
        // The picture is loaded into the header itself, so its size is known for the bar check
        // below.
        if (!header.background.load_png(image_folder, image_name.c_str()))
            return fail(error, skin.image + ": not a readable PNG image");
        // The bar must have a positive size and lie wholly inside the picture: in a 400x300
        // picture, a bar at x 20 may be at most 380 wide.
        if (skin.bar_x < 0 || skin.bar_y < 0 || skin.bar_width <= 0 || skin.bar_height <= 0 ||
            skin.bar_x + skin.bar_width > header.background.width ||
            skin.bar_y + skin.bar_height > header.background.height)
            return fail(error, "PROGRESS_SKIN: the bar does not lie inside the picture");
        header.skin_flag = 1;
        header.bar_x = skin.bar_x;
        header.bar_y = skin.bar_y;
        header.bar_width = skin.bar_width;
        header.bar_height = skin.bar_height;
        header.title.set(skin.title.c_str());
    }

    DATA_FILE* source = open_data_file(package_folder, package_name.c_str(), 0, 255, false);
    if (source == nullptr)
        return fail(error, package_path + ": cannot open");
    std::string output_name;
    const FOLDER output_folder = folder_of(output_path, &output_name);
    // The stream's integers are big-endian: swapped on this little-endian build.
    DATA_FILE* out = open_data_file(output_folder, output_name.c_str(), 2, 1, false);
    if (out == nullptr)
    {
        close_data_file(&source);
        return fail(error, output_path + ": cannot open");
    }
    out->seek(0, true);
    // The package's length is read as a 32-bit signed value; a negative result fails the write.
    const INT_S32 length = source->length();
    bool ok = length >= 0 && write_appended_header(out, &header) &&
              write_appended_blocks(out, source, static_cast<INT_U64>(length), header.block_size, header.compressed != 0,
                                    options.level);
    // Both files are closed whatever happened, and a failing close of the output also counts as a
    // write failure.
    close_data_file(&source);
    if (!close_data_file(&out))
        ok = false;
    // Returns true when everything succeeded; otherwise fail sets the message and false is
    // returned.
    return ok || fail(error, output_path + ": write failed");
}

bool pack_installer(const char* description_path, const char* output, const PACK_OPTIONS& options, std::string* error,
                    PACK_REPORT* report)
{
    // A null report is served by a local one, and the report is reset first, so a failed run
    // carries no warnings from an earlier one.
    PACK_REPORT unused;
    if (report == nullptr)
        report = &unused;
    *report = PACK_REPORT();
    // A stream block size of 0 is refused, while a package block size of 0 passes and means the
    // tool chooses.
    if (options.stream_block_size < 1 || options.stream_block_size > APPENDED_MAX_BLOCK_SIZE ||
        options.package_block_size > PACKAGE_MAX_BLOCK_SIZE)
        return fail(error, "block sizes lie in 1 to " + std::to_string(APPENDED_MAX_BLOCK_SIZE));
    // Any other program would carry the package but never unpack it.
    if (!options.package_only && !is_installer_image(options.installer.c_str()))
        return fail(error, options.installer + ": not the installer: -i names the installer program (built beside "
                                               "installer-pack), whose image carries the installer's mark");
    DATABASE database;
    PACK_DESCRIPTION description;
    if (!description.load(description_path, &database))
        return fail(error, description.error);
    report->warnings = description.warnings;
    if (!description.background_image.empty())
    {
        std::string name;
        const FOLDER folder = folder_of(description.background_image, &name);
        if (!database.background_image.load_png(folder, name.c_str()))
            return fail(error, description.background_image + ": not a readable PNG image");
    }

    // The skin is loaded before the gap check, which reads the shared frame set it fills.
    // fill_unset_styles runs after both, so it only touches what the description and skin left
    // unset.
    load_description_skin(&database, description_path);
    // A skin_line above 0 shows that the description set a SKIN, and gives the line that a refusal
    // points to.
    if (description.skin_line > 0 && !check_skin_gaps(database, description_path, description.skin_line, error))
        return false;
    fill_unset_styles(&database);

    // Made only after every check that needs no files, so an early refusal creates nothing on
    // disk.
    WORK_FOLDER work(output);
    if (work.path.empty())
        return fail(error, std::string(output) + ": cannot make a working folder beside it");
    if (!build_package(description, &database, options, work, error, report))
        return false;

    const std::string package_path = work.path + "/package.pkg";
    std::string result_path = package_path;
    if (!options.package_only)
    {
        INT_U64 end = 0;
        // end is where the ELF image stops; any bytes of the file past it are not copied.
        if (!elf_image_end(options.installer.c_str(), &end))
            return fail(error, options.installer + ": not the installer (no ELF executable)");
        const std::string warning = debug_information_warning(options.installer);
        if (!warning.empty())
            report->warnings.push_back(warning);
        // The installer is built as installer.tmp in the work folder, so the output stays
        // untouched until the rename.
        result_path = work.path + "/installer.tmp";
        if (!copy_image(options.installer, result_path, end))
            return fail(error, result_path + ": write failed");
        if (!append_installation_stream(result_path, package_path, description.skin, options, error))
            return false;
        struct stat info;
        // The size is checked only after the stream is appended, since the image adds to the
        // package's bytes. A refused file is removed along with the work folder.
        if (stat(result_path.c_str(), &info) == 0 && static_cast<INT_U64>(info.st_size) > PACK_MAX_BYTES)
            return fail(error, too_large("the installer", static_cast<INT_U64>(info.st_size)));
    }
    // rename replaces any file at output in one step, and it works because the work folder lies in
    // output's folder. With package_only, it moves package.pkg itself.
    if (rename(result_path.c_str(), output) != 0)
        return fail(error, std::string(output) + ": " + std::strerror(errno));
    return true;
}
