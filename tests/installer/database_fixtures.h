/*
 * Fills installer databases and writes database streams by hand for the installer tests.
 * `fill_full_database` gives every stored field a non-default value, and `database_bytes`
 * serializes a database through `put_to_data_device` into memory. `STREAM_WRITER` writes a stream
 * field by field in stream order from a `STREAM_SPEC`, adding each field only at the versions that
 * store it, so streams of older versions can be produced. The spec's `*_count` overrides let a
 * written count exceed the records that follow, and the stream then ends. `library_from` and
 * `library_to` mark the byte span of style sets and icons inside a built stream.
 */
#pragma once
// Databases and hand-made database streams for the installer tests (and the
// fuzz target's seeds): a database with every stored field set away from its
// default, and a stream writer that follows the version gates of the format so
// that older streams can be made on demand.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/memory_device.h"
#include "database.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "wm/style_set.h"

// Fills every stored field with a value other than its default: two
// installations with files and shortcuts, two languages with all 61 texts and
// two client records.
inline void fill_full_database(DATABASE& db)
{
    db.clear();
    db.settings_value = 77;
    db.show_frame_rate = 1;
    db.show_filenames = 0;
    db.show_filepaths = 0;
    db.file_cache_sz = 4096;
    snprintf(db.default_language_name, DB_TEXT_SIZE, "%s", "Deutsch");
    db.WINDOW = {640, 480, 1, 1};
    db.DIALOG = {10, 20, 300, 250, 7, 0};
    db.EXIT = {1, 2, 3, 4, 0};
    db.ERROR = {5, 6, 7, 8, 0};
    db.FILE_SELECT = {9, 10, 11, 12, 1, 0};
    db.ABOUT = {13, 14, 15, 16, 0};
    snprintf(db.BACKGROUND.path, DB_TEXT_SIZE, "$APP/bg");
    snprintf(db.BACKGROUND.filename, DB_TEXT_SIZE, "back.png");
    db.BACKGROUND.speed = 900;
    db.BACKGROUND.width = 800;
    db.BACKGROUND.height = 600;
    db.BACKGROUND.start_offset_ms = 33;
    snprintf(db.LOG.dest_path_from_inst_loc, DB_TEXT_SIZE, "$HERE/log");
    snprintf(db.LOG.system_dest_path_from_inst_loc, DB_TEXT_SIZE, "$SYSAPP/log");
    snprintf(db.PATCH.dest_path_from_inst_loc, DB_TEXT_SIZE, "$HERE/old");
    snprintf(db.PATCH.system_dest_path_from_inst_loc, DB_TEXT_SIZE, "$SYSAPP/old");
    db.PATCH.do_check = 1;
    // Each of the 14 style sets gets its own colour and gap, so sets written or read in the wrong
    // order would no longer compare equal.
    for (INT_S32 i = 0; i < 14; i++) {
        WM_STYLE_SET* set = db.style_set_at(i);
        set->fg_colour = 0xFF000000u + (INT_U32)i;
        set->border_left_gap = (INT_U16)(i + 1);
    }
    const ARGB_COLOUR first = 0xFF112233u, last = 0x80445566u, blue = 0xFF0000FFu;
    // Icons 0 and 23 get transposed sizes (2×1 and 1×2) and different colours, so swapped
    // dimensions or slots show up.
    db.icons[0].init(2, 1);
    db.icons[0].clear(&first, 0);
    db.icons[23].init(1, 2);
    db.icons[23].clear(&last, 0);
    db.background_image.init(3, 3);
    db.background_image.clear(&blue, 0);
    db.progress_bar_animation_x_rate = 1;
    db.progress_bar_animation_y_rate = 2;
    db.progress_bar_animation_update_rate = 3;
    snprintf(db.APPLICATION.version, DB_TEXT_SIZE, "2.5");
    db.APPLICATION.build_number = 1234;
    snprintf(db.APPLICATION.app_string, DB_TEXT_SIZE, "tool");
    db.file_time_threshold = 1000000;
    db.CHECK_DESKTOP_SIZE.width = 1024;
    db.CHECK_DESKTOP_SIZE.height = 768;

    // Both installations carry two files and one shortcut each. The two files use different
    // platform strings, and each installation has its own shortcut address.
    db.install_sz = 2;
    db.installations = new INSTALLATION_RECORD[2]();
    for (int i = 0; i < 2; i++) {
        INSTALLATION_RECORD& inst = db.installations[i];
        snprintf(inst.name, DB_TEXT_SIZE, "inst%d", i);
        snprintf(inst.default_path, DB_TEXT_SIZE, "$USERAPP/%d", i);
        inst.allow_system_paths = 1;
        inst.file_sz = 2;
        inst.files = new INSTALL_FILE_RECORD[2]();
        for (int f = 0; f < 2; f++) {
            INSTALL_FILE_RECORD& file = inst.files[f];
            snprintf(file.src_name, DB_TEXT_SIZE, "src%d%d", i, f);
            snprintf(file.src_path_from_xml, DB_TEXT_SIZE, "xml%d", f);
            snprintf(file.dest_path_from_inst_loc, DB_TEXT_SIZE, "$HERE/bin");
            file.platform.set(f == 0 ? "linux:64bit" : "lsb");
            snprintf(file.dest_name, DB_TEXT_SIZE, "dest%d", f);
            snprintf(file.system_dest_path_from_inst_loc, DB_TEXT_SIZE, "$SYSAPP/bin");
            file.stamp = 1;
            file.switch_user = 1;
            file.overwrite = 2;
            snprintf(file.packed_name, DB_TEXT_SIZE, "p%d%d", i, f);
        }
        inst.shortcut_sz = 1;
        inst.shortcuts = new SHORTCUT_RECORD[1]();
        SHORTCUT_RECORD& cut = inst.shortcuts[0];
        cut.type = 2;
        snprintf(cut.filename, DB_TEXT_SIZE, "http://x/%d", i);
        snprintf(cut.title, DB_TEXT_SIZE, "Site");
        snprintf(cut.menu_section, DB_TEXT_SIZE, "Network");
        cut.platform.set("linux");
        snprintf(cut.arguments, DB_TEXT_SIZE, "-q");
        snprintf(cut.icon_path_from_inst_loc, DB_TEXT_SIZE, "$HERE/i");
        snprintf(cut.system_icon_path_from_inst_loc, DB_TEXT_SIZE, "$SYSAPP/i");
        snprintf(cut.icon_filename, DB_TEXT_SIZE, "i.png");
        snprintf(cut.path_from_inst_loc, DB_TEXT_SIZE, "$HERE");
        snprintf(cut.system_path_from_inst_loc, DB_TEXT_SIZE, "$SYSAPP");
        snprintf(inst.uninstaller_name, DB_TEXT_SIZE, "un");
        snprintf(inst.uninstaller_filename, DB_TEXT_SIZE, "un.sh");
        snprintf(inst.uninstaller_path, DB_TEXT_SIZE, "$HERE");
        snprintf(inst.uninstaller_syspath, DB_TEXT_SIZE, "$SYSAPP");
    }

    db.language_sz = 2;
    db.languages = new LANGUAGE_RECORD[2]();
    for (int l = 0; l < 2; l++) {
        LANGUAGE_RECORD& lang = db.languages[l];
        snprintf(lang.name, DB_TEXT_SIZE, "%s", l == 0 ? "English" : "Deutsch");
        // Every text reads "L<language> <name of the text>", so each text is unique per language
        // and per slot.
        for (int t = 0; t < LANGUAGE_TEXT_COUNT; t++)
            snprintf(lang.texts[t], DB_TEXT_SIZE, "L%d %s", l, language_text_names[t]);
        // Two installation titles per language, matching `install_sz` of 2.
        lang.installation_titles = new char[2][DB_TEXT_SIZE]();
        snprintf(lang.installation_titles[0], DB_TEXT_SIZE, "Full %d", l);
        snprintf(lang.installation_titles[1], DB_TEXT_SIZE, "Small %d", l);
        snprintf(lang.LICENCE.path, DB_TEXT_SIZE, "docs");
        snprintf(lang.LICENCE.filename, DB_TEXT_SIZE, "licence%d.txt", l);
        snprintf(lang.README.path, DB_TEXT_SIZE, "docs");
        snprintf(lang.README.filename, DB_TEXT_SIZE, "readme%d.txt", l);
        lang.README.lines = 12;
        snprintf(lang.RELEASE_NOTES.path, DB_TEXT_SIZE, "docs");
        snprintf(lang.RELEASE_NOTES.filename, DB_TEXT_SIZE, "notes%d.txt", l);
        lang.RELEASE_NOTES.lines = 5;
    }
    snprintf(db.SKIN.path, DB_PATH_SIZE, "$APP/skins/blue");

    db.client_sz = 2;
    // `clients` is an array of pointers, and each record is allocated on its own.
    db.clients = new INSTALLER_CLIENT_RECORD*[2]();
    for (int c = 0; c < 2; c++) {
        db.clients[c] = new INSTALLER_CLIENT_RECORD();
        db.clients[c]->platform.set(c == 0 ? "linux" : "windows");
        db.clients[c]->path.set("$TEMP");
        db.clients[c]->filename.set("client.bin");
        db.clients[c]->destname.set(c == 0 ? "c0" : "c1");
        db.clients[c]->compress_data = 1;
    }
}

// The bytes of a database's stream, or empty when writing failed.
inline std::vector<INT_U8> database_bytes(DATABASE& db)
{
    MEMORY_DEVICE device;
    // A failed write gives an empty vector, not the part already written.
    if (!db.put_to_data_device(&device))
        return {};
    return device.bytes;
}

// A hand-made stream of any version. Counts may be larger than the records
// given (`*_count` overrides): the stream then simply ends.
struct STREAM_SPEC
{
    // Version 18 is the default; lower versions drop the fields whose gates in `build` they fail.
    int version = 18;
    int installs = 1;
    int files = 1;
    int shortcuts = 1;
    std::vector<std::string> languages{"English"};
    int clients = 1;
    INT_U8 platform_code = 1;         // before version 16
    std::string platform = "linux";   // from version 16
    std::string default_language;
    // When above 0, the default language is written as that many 'x' bytes in place of
    // `default_language`.
    size_t default_language_length = 0;   // > 0: stored with this many 'x' bytes
    // A value of -1 means the count written is the number of records given.
    int install_count = -1;
    int language_count = -1;
    int file_count = -1;
    int client_count = -1;
};

class STREAM_WRITER
{
public:
    explicit STREAM_WRITER(const STREAM_SPEC& spec) : s(spec) {}

    // Writes the fields in the order the stream holds them. Once a written count is larger than
    // the records that follow, `build` returns right after those records; for example,
    // `install_count` 3 with `installs` 1 writes the count 3 and one installation, then stops.
    std::vector<INT_U8> build()
    {
        const int v = s.version;
        u8((INT_U8)v);
        IMAGE_CACHE_RECORD();
        IMAGE empty;
        empty.put_to_data_device(&d);
        // Each `if (v >= n)` adds a field only from version n on, matching the version gates of
        // the stream format.
        if (v >= 10)
            u32(5);
        u8(1);
        if (v >= 2)
            u8(0);
        if (v >= 3)
            u8(0);
        u32(2048);
        if (s.default_language_length > 0)
            text(std::string(s.default_language_length, 'x'));
        else
            text(s.default_language);
        u16(500), u16(400), u8(0), u8(0);
        u16(11), u16(12), u16(210), u16(160), u16(4);
        if (v >= 4) {
            u8(0);
            for (int i = 0; i < 2; i++)
                u16(30), u16(31), u16(32), u16(33), u8(0);
            u16(40), u16(41), u16(42), u16(43), u8(1), u8(0);
            u16(50), u16(51), u16(52), u16(53), u8(0);
        } else {
            u16(220), u16(170), u16(420), u16(320);
        }
        text("bgpath"), text("bgfile"), u32(700), u16(1), u16(2), u16(3);
        text("log"), text("syslog");
        if (v >= 13)
            text("patch"), text("syspatch"), u8(1);
        // `library_from` and `library_to` bracket the 14 style sets, the `DB_ICON_COUNT` icons and
        // the four shared sets.
        library_from = d.bytes.size();
        WM_STYLE_SET set;
        for (int i = 0; i < 14; i++)
            set.put_to_data_device(&d);
        for (int i = 0; i < DB_ICON_COUNT; i++)
            empty.put_to_data_device(&d);
        // The toolkit's four shared sets.
        for (int i = 0; i < 4; i++)
            set.put_to_data_device(&d);
        library_to = d.bytes.size();
        if (v >= 4)
            u16(0x11), u32(22), u32(33), u8(44);
        if (v >= 5)
            u16(7), u16(8), u16(9);
        text("1.0"), u32(99), text("app");
        if (v >= 8)
            u32(123456);
        if (v >= 9)
            u16(800), u16(600);
        const int installs = s.install_count >= 0 ? s.install_count : s.installs;
        u16((INT_U16)installs);
        for (int i = 0; i < s.installs; i++) {
            text("inst"), u8(1);
            if (v >= 7)
                text("$USERAPP/x");
            // The written file count may differ from the records written; when it is larger, the
            // stream ends after this installation's files.
            u16((INT_U16)(s.file_count >= 0 ? s.file_count : s.files));
            for (int f = 0; f < s.files; f++) {
                text("src"), text("xml"), text("$HERE");
                platform();
                text("dest"), text("sys"), u8(1);
                if (v >= 18)
                    u8(1);
                if (v >= 8)
                    u8(2);
                text("packed");
            }
            if (s.file_count >= 0 && s.file_count > s.files)
                return d.bytes;
            u16((INT_U16)s.shortcuts);
            for (int c = 0; c < s.shortcuts; c++) {
                u8(1), text("prog"), text("Title"), text("");
                platform();
                for (int k = 0; k < 6; k++)
                    text("a");
            }
            if (v >= 9)
                text("un"), text("un.sh"), text("p"), text("sp");
        }
        if (installs > s.installs)
            return d.bytes;
        const int languages = s.language_count >= 0 ? s.language_count : (int)s.languages.size();
        u16((INT_U16)languages);
        for (const std::string& name : s.languages) {
            text("Title of " + name);
            if (v >= 6)
                text(name);
            // Texts from 1 onward are written, each only when `present` says the version stores
            // it; at version 14, for instance, texts 6–8 and 32 are left out.
            for (int t = 1; t < LANGUAGE_TEXT_COUNT; t++)
                if (present(t))
                    text("t" + std::to_string(t));
            for (int i = 0; i < s.installs; i++)
                text("title" + std::to_string(i));
            text("lp"), text("lf"), text("rp"), text("rf"), u16(3);
            if (v >= 15)
                text("np"), text("nf"), u16(4);
        }
        if (languages > (int)s.languages.size())
            return d.bytes;
        if (v >= 11)
            text("$APP/skin");
        // Client records exist only from version 12, so `clients` and `client_count` have no
        // effect below it.
        if (v >= 12) {
            u16((INT_U16)(s.client_count >= 0 ? s.client_count : s.clients));
            for (int c = 0; c < s.clients; c++) {
                platform();
                FOLDER folder;
                folder.set("$TEMP");
                folder.put_to_data_device(&d);
                text("file"), text("dest"), u8(1);
            }
        }
        return d.bytes;
    }

    // Whether text number t (0-based) is stored at this version.
    bool present(int t) const
    {
        const int v = s.version;
        if (t >= 6 && t <= 8)
            return v >= 17;
        if (t == 32)
            return v >= 15;
        if (t == 42 || t == 43)
            return v >= 3;
        if (t == 58 || t == 59)
            return v >= 9;
        if (t == 60)
            return v >= 14;
        return true;
    }

    // The span of the other classes' records (style sets and icons), which
    // their own tests cut at every offset.
    size_t library_from = 0;
    size_t library_to = 0;

private:
    void IMAGE_CACHE_RECORD()
    {
        IMAGE_CACHE cache;
        cache.put_to_data_device(&d);
    }
    // From version 16 the platform is stored as text; before that it is stored as the single byte
    // `platform_code`.
    void platform()
    {
        if (s.version >= 16)
            text(s.platform);
        else
            u8(s.platform_code);
    }
    void u8(INT_U8 value) { d.write(&value, 1); }
    void u16(INT_U16 value) { d.write_u16(value); }
    void u32(INT_U32 value) { d.write_u32(value); }
    void text(const std::string& value) { d.write_string(value.c_str()); }

    STREAM_SPEC s;
    MEMORY_DEVICE d;
};

inline std::vector<INT_U8> make_stream(const STREAM_SPEC& spec) { return STREAM_WRITER(spec).build(); }
