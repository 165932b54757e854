/*
 * Shares loaded images between users. Each IMAGE_CACHE_ENTRY holds one IMAGE with its folder text,
 * file name, requested and loaded sizes and a reference count, and the cache keeps the entries in
 * a pointer list. get_image finds an entry by name, folder and size, scales a new variant from an
 * entry at its loaded size, or loads the file. Every hit and every new entry counts one reference,
 * which release or drop takes back. Calls that change pixels first move the caller to an entry
 * only it uses, copying when the entry is shared or is a base. The cache can be written to and
 * read from a DATA_DEVICE. One global instance sits in static storage, and IMAGE_CACHE_LIFETIME
 * objects count its lifetime.
 */
#include "graphics/image_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/image_file.h"
#include "graphics/image_scale.h"

namespace
{

// Null and empty strings compare equal, so an entry with no name matches a request with none.
bool same_text(const char* a, const char* b)
{
    return strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

// Devices may move fewer bytes than asked without being at the end.
bool read_exact(DATA_DEVICE* device, void* buffer, INT_S32 count)
{
    INT_U8* at = static_cast<INT_U8*>(buffer);
    while (count > 0)
    {
        const INT_S32 got = device->read(at, count);
        // A return of 0 or below counts as end or error and leaves failure set to 1; a complete
        // read sets it back to 0.
        if (got <= 0)
        {
            device->failure = 1;
            return false;
        }
        at += got;
        count -= got;
    }
    device->failure = 0;
    return true;
}

// Same loop and failure handling as read_exact, for writes.
bool write_exact(DATA_DEVICE* device, const void* buffer, INT_S32 count)
{
    const INT_U8* at = static_cast<const INT_U8*>(buffer);
    while (count > 0)
    {
        const INT_S32 put = device->write(at, count);
        if (put <= 0)
        {
            device->failure = 1;
            return false;
        }
        at += put;
        count -= put;
    }
    device->failure = 0;
    return true;
}

// Stored name lengths come from outside: the buffer grows only with bytes the
// device actually delivers, so a damaged length cannot cause a huge allocation.
constexpr INT_U32 NAME_READ_CHUNK = 4096;

// On success *name holds a malloc'd, zero-ended buffer of length bytes, or null when length is 0.
// On failure nothing is kept. For example, length 10000 grows the buffer to 4097, 8193 and then
// 10001 bytes.
bool read_name(DATA_DEVICE* device, INT_U32 length, char** name)
{
    *name = nullptr;
    if (length == 0)
        return true;
    char* buffer = nullptr;
    INT_U32 got = 0;
    while (got < length)
    {
        const INT_U32 chunk = length - got < NAME_READ_CHUNK ? length - got : NAME_READ_CHUNK;
        // The extra byte holds the terminator written after the loop.
        char* grown = static_cast<char*>(realloc(buffer, (size_t)got + chunk + 1));
        if (grown == nullptr)
        {
            free(buffer);
            return false;
        }
        buffer = grown;
        if (!read_exact(device, buffer + got, (INT_S32)chunk))
        {
            free(buffer);
            return false;
        }
        got += chunk;
    }
    buffer[got] = 0;
    *name = buffer;
    return true;
}

// Copy of an image in copy mode at the source's size.
void copy_image(IMAGE* target, const IMAGE* source)
{
    target->create(source->width, source->height);
    // An empty source leaves the target empty, because create with sizes below 1 frees its pixels.
    if (source->width > 0 && source->height > 0)
        target->copy_from(source, 0, 0, target->origin_x, target->origin_y, source->width, source->height, 1);
}

bool load_from_text(IMAGE* image, const char* folder_text, const char* name, INT_U16 width, INT_U16 height)
{
    FOLDER folder;
    // A null or rejected folder text fails without trying to load.
    if (folder_text == nullptr || !folder.set_path(folder_text))
        return false;
    return load_image(image, folder, name, (INT_S16)width, (INT_S16)height);
}

// The global cache lives in static storage and is built by the first and torn
// down by the last IMAGE_CACHE_LIFETIME, one of which every including source
// file constructs before its own static objects.
alignas(IMAGE_CACHE) unsigned char global_storage[sizeof(IMAGE_CACHE)];
// lifetime_count counts live IMAGE_CACHE_LIFETIME objects. global_built and global_gone record
// construction and destruction, so the cache is never built again after teardown.
INT_S32 lifetime_count = 0;
bool global_built = false;
bool global_gone = false;

}   // namespace

// ---- Entries -----------------------------------------------------------------

IMAGE_CACHE_ENTRY::IMAGE_CACHE_ENTRY()
    : name(nullptr),
      requested_width(0),
      requested_height(0),
      loaded_width(0),
      loaded_height(0),
      references(0),
      transient(0),
      purged(0),
      cache(nullptr)
{
    memset(folder_text, 0, sizeof folder_text);
    // The back pointer lets cache calls find the entry from a bare IMAGE pointer through entry_of.
    image.cache_entry = this;
}

IMAGE_CACHE_ENTRY::~IMAGE_CACHE_ENTRY()
{
    // name comes from strdup or read_name, both malloc-based, so free matches. The contained image
    // frees its own pixels afterwards.
    free(name);
    name = nullptr;
    image.cache_entry = nullptr;
}

bool IMAGE_CACHE_ENTRY::is_base() const
{
    // A remembered failure has nothing to scale from.
    if (image.width < 1 || image.height < 1 || image.pixels == nullptr)
        return false;
    // Bases hold the image at the size it was loaded, or were requested at the as-loaded size both
    // ways. Scaled variants are made from bases, and bases are copied rather than changed in
    // place.
    return (requested_width == loaded_width && requested_height == loaded_height) ||
           (requested_width == IMAGE_CACHE_AS_LOADED_SIZE && requested_height == IMAGE_CACHE_AS_LOADED_SIZE);
}

// ---- The cache ---------------------------------------------------------------

IMAGE_CACHE::IMAGE_CACHE() : free_unreferenced(0) {}

IMAGE_CACHE::~IMAGE_CACHE() { free_all(); }

// Folder text is truncated to the fixed buffer, and the name is duplicated, so the caller keeps
// its strings. The entry is not yet listed until append adds it.
IMAGE_CACHE_ENTRY* IMAGE_CACHE::new_entry(const char* folder_text, const char* name)
{
    IMAGE_CACHE_ENTRY* entry = new IMAGE_CACHE_ENTRY();
    if (folder_text != nullptr)
        snprintf(entry->folder_text, sizeof entry->folder_text, "%s", folder_text);
    entry->name = name != nullptr ? strdup(name) : nullptr;
    entry->cache = this;
    return entry;
}

void IMAGE_CACHE::append(IMAGE_CACHE_ENTRY* entry)
{
    // Both back pointers are set again, so entry_of accepts the entry however it was made.
    entry->image.cache_entry = entry;
    entry->cache = this;
    // Appended even while someone iterates the list with its internal cursor.
    LLIST_NODE* keep = entries.current;
    entries.current = nullptr;
    entries.add(static_cast<void*>(entry));
    entries.current = keep;
}

void IMAGE_CACHE::delete_entry(IMAGE_CACHE_ENTRY* entry)
{
    // Unlinked before deletion, so no list node keeps the freed pointer.
    entries.remove(static_cast<void*>(entry));
    delete entry;
}

void IMAGE_CACHE::drop(IMAGE_CACHE_ENTRY* entry)
{
    // A release without a matching lookup must not wrap the count round.
    if ((INT_S16)entry->references > 0)
        entry->references--;
    // At zero references the entry stays cached unless the cache frees unreferenced entries or the
    // entry was purged. For example, a purged entry at 1 drops to 0 and is deleted.
    if ((INT_S16)entry->references <= 0 && (free_unreferenced || entry->purged))
        delete_entry(entry);
}

// The copy gets its own pixels and one reference for the caller, and it is appended. The
// original's count is left for the caller to drop.
IMAGE_CACHE_ENTRY* IMAGE_CACHE::copy_entry(const IMAGE_CACHE_ENTRY* entry)
{
    IMAGE_CACHE_ENTRY* copy = new_entry(entry->folder_text, entry->name);
    copy->requested_width = entry->requested_width;
    copy->requested_height = entry->requested_height;
    copy->loaded_width = entry->loaded_width;
    copy->loaded_height = entry->loaded_height;
    copy->transient = entry->transient;
    copy->purged = entry->purged;
    copy->references = 1;
    copy_image(&copy->image, &entry->image);
    append(copy);
    return copy;
}

IMAGE* IMAGE_CACHE::get_image(const char* folder_text, const char* name, INT_U16 width, INT_U16 height,
                              INT_U8 flags)
{
    const bool as_loaded = (flags & IMAGE_CACHE_AS_LOADED) != 0;
    IMAGE_CACHE_ENTRY* found = nullptr;
    IMAGE_CACHE_ENTRY* base = nullptr;
    bool size_match = false;
    // The first non-transient, non-purged entry with matching name and folder whose size fits
    // wins. IMAGE_CACHE_AS_LOADED_SIZE in a request matches any stored value there, and with
    // IMAGE_CACHE_AS_LOADED any base also fits. Of the bases passed over, the last is kept for
    // scaling.
    for (LLIST_NODE* node = entries.head; node != nullptr; node = node->next)
    {
        IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
        if (entry->transient || entry->purged || !same_text(entry->name, name) ||
            !same_text(entry->folder_text, folder_text))
            continue;
        const bool match = (width == IMAGE_CACHE_AS_LOADED_SIZE || entry->requested_width == width) &&
                           (height == IMAGE_CACHE_AS_LOADED_SIZE || entry->requested_height == height);
        if (match || (as_loaded && entry->is_base()))
        {
            found = entry;
            size_match = match;
            break;
        }
        if (entry->is_base())
            base = entry;
    }

    if (found != nullptr)
    {
        // IMAGE_CACHE_RELOAD applies only to exact size hits. A failed load leaves the entry empty
        // but still referenced, and a rejected folder text skips the reload.
        if (size_match && (flags & IMAGE_CACHE_RELOAD) != 0)
        {
            FOLDER folder;
            if (folder.set_path(found->folder_text) &&
                !load_image(&found->image, folder, found->name, (INT_S16)width, (INT_S16)height))
                found->image.create(-1, -1);
        }
        found->references++;
        return found->image.width > 0 ? &found->image : nullptr;
    }
    // IMAGE_CACHE_FIND_ONLY never loads or creates an entry.
    if ((flags & IMAGE_CACHE_FIND_ONLY) != 0)
        return nullptr;

    IMAGE_CACHE_ENTRY* entry = new_entry(folder_text, name);
    entry->references = 1;
    // Both sizes start as the request and are corrected below from the base or the file.
    entry->requested_width = entry->loaded_width = width;
    entry->requested_height = entry->loaded_height = height;
    const bool both_as_loaded = width == IMAGE_CACHE_AS_LOADED_SIZE && height == IMAGE_CACHE_AS_LOADED_SIZE;

    if (base != nullptr)
    {
        // A scaled variant comes from the image as loaded, not from the file.
        copy_image(&entry->image, &base->image);
        // Recording the base's size lets loaded_width report the original size for the scaled
        // copy.
        entry->loaded_width = base->requested_width;
        entry->loaded_height = base->requested_height;
        // No scaling happens when both sizes were as loaded, or when the copy already has the
        // requested size.
        if (!both_as_loaded && (entry->image.width != (INT_S32)width || entry->image.height != (INT_S32)height))
            entry->image.scale(width, height, !fast_image_scaling);
    }
    else
    {
        // The file is first loaded at its own size to learn that size. For example, a 64x64 file
        // requested at 32x32 loads once to find 64x64, then loads again at 32x32.
        bool loaded = load_from_text(&entry->image, folder_text, name, IMAGE_CACHE_AS_LOADED_SIZE,
                                     IMAGE_CACHE_AS_LOADED_SIZE);
        if (loaded)
        {
            entry->loaded_width = (INT_U16)entry->image.width;
            entry->loaded_height = (INT_U16)entry->image.height;
            // When the flag or either size asks for the loaded size, both requested sizes become
            // the file's, and no second load happens.
            if (as_loaded || width == IMAGE_CACHE_AS_LOADED_SIZE || height == IMAGE_CACHE_AS_LOADED_SIZE)
            {
                entry->requested_width = entry->loaded_width;
                entry->requested_height = entry->loaded_height;
            }
            if (!both_as_loaded && (entry->requested_width != entry->loaded_width ||
                                    entry->requested_height != entry->loaded_height))
                loaded = load_from_text(&entry->image, folder_text, name, entry->requested_width,
                                        entry->requested_height);
        }
        if (!loaded)
        {
            // Failures are discarded rather than remembered when the cache frees unreferenced
            // entries or the caller passes IMAGE_CACHE_NO_FAILED.
            if (free_unreferenced || (flags & IMAGE_CACHE_NO_FAILED) != 0)
            {
                delete entry;
                return nullptr;
            }
            // Remembered as failed, so a missing skin image is looked for once.
            entry->image.create(-1, -1);
        }
    }
    append(entry);
    // An empty image gives null, though its entry and counted reference stay in the list.
    return entry->image.width > 0 ? &entry->image : nullptr;
}

IMAGE* IMAGE_CACHE::get_image_from_path(const FOLDER& folder, const char* name, INT_U16 width, INT_U16 height,
                                        INT_U8 flags)
{
    char text[FOLDER_PATH_SIZE];
    text[0] = 0;
    // Entries are keyed by path text, so the folder is turned into it first.
    folder.get_path_text(text);
    return get_image(text, name, width, height, flags);
}

IMAGE* IMAGE_CACHE::get_image_from_path(const char* folder_text, const char* name, INT_U16 width,
                                        INT_U16 height, INT_U8 flags)
{
    return get_image(folder_text, name, width, height, flags);
}

IMAGE* IMAGE_CACHE::add_reference(IMAGE* image)
{
    // Only images held by an entry of this cache gain a reference; any other image gives null.
    IMAGE_CACHE_ENTRY* entry = entry_of(image);
    if (entry == nullptr)
        return nullptr;
    entry->references++;
    return image;
}

IMAGE_CACHE_ENTRY* IMAGE_CACHE::entry_of(const IMAGE* image) const
{
    // An empty cache can own no entries, so it answers without following the pointer.
    if (image == nullptr || image->cache_entry == nullptr || entries.count == 0)
        return nullptr;
    // An entry of another cache must not be released into this one's list.
    return image->cache_entry->cache == this ? image->cache_entry : nullptr;
}

void IMAGE_CACHE::release(IMAGE_CACHE_ENTRY* entry)
{
    // Null and entries of other caches are ignored.
    if (entry == nullptr || entry->cache != this)
        return;
    drop(entry);
}

INT_U16 IMAGE_CACHE::loaded_width(const IMAGE* image) const
{
    if (image == nullptr)
        return 0;
    const IMAGE_CACHE_ENTRY* entry = entry_of(image);
    // For a cached image this is the size of the file it came from; for any other image it is its
    // current width.
    return entry != nullptr ? entry->loaded_width : (INT_U16)image->width;
}

INT_U16 IMAGE_CACHE::loaded_height(const IMAGE* image) const
{
    if (image == nullptr)
        return 0;
    const IMAGE_CACHE_ENTRY* entry = entry_of(image);
    return entry != nullptr ? entry->loaded_height : (INT_U16)image->height;
}

void IMAGE_CACHE::get_scaled(IMAGE** image, INT_U16 width, INT_U16 height, INT_U8 force_copy)
{
    // Moves *image to a variant at width by height, counting one reference there and dropping one
    // from the old entry. Heights read as negative when cast to INT_S16, and widths above 32767,
    // are ignored.
    if ((INT_S16)height < 0 || width > 32767 || image == nullptr || *image == nullptr || entries.count == 0)
        return;
    IMAGE_CACHE_ENTRY* entry = entry_of(*image);
    if (entry == nullptr || (entry->requested_width == width && entry->requested_height == height))
        return;

    // A transient entry was made private by make_private, so it is not traded for a shared
    // variant.
    if (!entry->transient)
    {
        for (LLIST_NODE* node = entries.head; node != nullptr; node = node->next)
        {
            IMAGE_CACHE_ENTRY* other = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
            if (other->transient || other->purged || other->requested_width != width ||
                other->requested_height != height || !same_text(other->name, entry->name) ||
                !same_text(other->folder_text, entry->folder_text))
                continue;
            other->references++;
            *image = &other->image;
            drop(entry);
            return;
        }
    }

    // Scales in place only when the caller is the sole user, the entry is not a base, and
    // force_copy is clear; force_copy keeps the original untouched even then.
    if (!force_copy && (INT_S16)entry->references <= 1 && !entry->is_base())
    {
        entry->image.scale(width, height, !fast_image_scaling);
        entry->requested_width = width;
        entry->requested_height = height;
        return;
    }

    // The copy is made before the drop, because drop may delete the entry being copied.
    IMAGE_CACHE_ENTRY* copy = copy_entry(entry);
    drop(entry);
    *image = &copy->image;
    copy->image.scale(width, height, !fast_image_scaling);
    copy->requested_width = width;
    copy->requested_height = height;
}

// Gives the caller an entry no lookup returns. A sole user of a non-base entry gets it marked
// transient in place. A shared or base entry is copied, the copy is marked transient, and the
// caller's reference moves to it. Lookups skip transient entries and put_to_data_device does not
// write them.
void IMAGE_CACHE::make_private(IMAGE** image)
{
    if (image == nullptr || *image == nullptr || entries.count == 0)
        return;
    IMAGE_CACHE_ENTRY* entry = entry_of(*image);
    if (entry == nullptr)
        return;
    if ((INT_S16)entry->references < 2 && !entry->is_base())
    {
        entry->transient = 1;
        return;
    }
    IMAGE_CACHE_ENTRY* copy = copy_entry(entry);
    copy->transient = 1;
    drop(entry);
    *image = &copy->image;
}

void IMAGE_CACHE::replace_colour(IMAGE** image, const ARGB_COLOUR* from, const ARGB_COLOUR* to)
{
    if (image == nullptr || *image == nullptr || from == nullptr || to == nullptr)
        return;
    // The colours may live in the image that is about to be replaced.
    const ARGB_COLOUR from_copy = *from;
    const ARGB_COLOUR to_copy = *to;
    // make_private may change *image, so it is dereferenced only afterwards; the same holds in the
    // three methods below.
    make_private(image);
    (*image)->replace_colour(&from_copy, &to_copy, 0);
}

void IMAGE_CACHE::colourise(IMAGE** image, const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green,
                            const ARGB_COLOUR* for_blue)
{
    if (image == nullptr || *image == nullptr || for_red == nullptr || for_green == nullptr || for_blue == nullptr)
        return;
    const ARGB_COLOUR red = *for_red;
    const ARGB_COLOUR green = *for_green;
    const ARGB_COLOUR blue = *for_blue;
    make_private(image);
    (*image)->colourise(&red, &green, &blue, 0);
}

void IMAGE_CACHE::recolour(IMAGE** image, const ARGB_COLOUR* c)
{
    if (image == nullptr || *image == nullptr || c == nullptr)
        return;
    const ARGB_COLOUR colour = *c;
    make_private(image);
    (*image)->recolour(&colour);
}

void IMAGE_CACHE::to_greyscale(IMAGE** image)
{
    if (image == nullptr || *image == nullptr)
        return;
    make_private(image);
    (*image)->to_greyscale();
}

void IMAGE_CACHE::reload(IMAGE* image)
{
    IMAGE_CACHE_ENTRY* entry = entry_of(image);
    if (entry == nullptr)
        return;
    FOLDER folder;
    // A folder text that set_path rejects leaves the image as it is. A failed load leaves it empty
    // at the same entry.
    if (!folder.set_path(entry->folder_text))
        return;
    if (!load_image(&entry->image, folder, entry->name, (INT_S16)entry->requested_width,
                    (INT_S16)entry->requested_height))
        entry->image.create(-1, -1);
}

void IMAGE_CACHE::reload_all()
{
    for (LLIST_NODE* node = entries.head; node != nullptr; node = node->next)
    {
        IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
        // Purged entries are skipped. Transient ones are reloaded from the file, which replaces
        // their private pixels.
        if (!entry->purged)
            reload(&entry->image);
    }
}

// Unreferenced entries are deleted now. Referenced ones are marked purged, so lookups skip them
// and their last drop deletes them.
void IMAGE_CACHE::purge()
{
    LLIST_NODE* node = entries.head;
    while (node != nullptr)
    {
        // next is read first, because delete_entry removes the current node.
        LLIST_NODE* next = node->next;
        IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
        if ((INT_S16)entry->references <= 0)
            delete_entry(entry);
        else
            entry->purged = 1;
        node = next;
    }
}

// Deletes every entry whatever its references, so images handed out before must not be used
// afterwards.
void IMAGE_CACHE::free_all()
{
    while (entries.head != nullptr)
        delete_entry(static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(entries.head)));
    entries.clear();
}

// ---- Stream form -------------------------------------------------------------

bool IMAGE_CACHE::write_entry(DATA_DEVICE* device, IMAGE_CACHE_ENTRY* entry)
{
    // Record layout: folder text as a zero-padded FOLDER_PATH_SIZE block, the name length as u32,
    // the name bytes without terminator, four u16 sizes, then the image's own data.
    char text[FOLDER_PATH_SIZE];
    memset(text, 0, sizeof text);
    snprintf(text, sizeof text, "%s", entry->folder_text);
    if (!write_exact(device, text, FOLDER_PATH_SIZE))
        return false;
    const size_t length = entry->name != nullptr ? strlen(entry->name) : 0;
    // The length must fit the signed count that write_exact takes.
    if (length > 0x7FFFFFFF || !device->write_u32((INT_U32)length))
        return false;
    if (length > 0 && !write_exact(device, entry->name, (INT_S32)length))
        return false;
    return device->write_u16(entry->requested_width) && device->write_u16(entry->requested_height) &&
           device->write_u16(entry->loaded_width) && device->write_u16(entry->loaded_height) &&
           entry->image.put_to_data_device(device);
}

// Writes a version byte, the count of entries neither transient nor purged, then those entries in
// list order. The first pass counts exactly the records the second pass writes.
bool IMAGE_CACHE::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    INT_U32 count = 0;
    for (LLIST_NODE* node = entries.head; node != nullptr; node = node->next)
    {
        const IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
        if (!entry->transient && !entry->purged)
            count++;
    }
    const INT_U8 version = IMAGE_CACHE_RECORD_VERSION;
    if (!write_exact(device, &version, 1) || !device->write_u32(count))
        return false;
    for (LLIST_NODE* node = entries.head; node != nullptr; node = node->next)
    {
        IMAGE_CACHE_ENTRY* entry = static_cast<IMAGE_CACHE_ENTRY*>(PTRLLIST::held_pointer(node));
        if (!entry->transient && !entry->purged && !write_entry(device, entry))
            return false;
    }
    return true;
}

bool IMAGE_CACHE::read_entry(DATA_DEVICE* device, INT_U8 version, IMAGE_CACHE_ENTRY* entry)
{
    // Versions above 1 store a fixed folder block; older ones store a FOLDER record whose path
    // text is taken. Both force the last byte to zero, so folder_text is always ended.
    if (version > 1)
    {
        if (!read_exact(device, entry->folder_text, FOLDER_PATH_SIZE))
            return false;
        entry->folder_text[FOLDER_PATH_SIZE - 1] = 0;
    }
    else
    {
        FOLDER folder;
        if (!folder.get_from_data_device(device))
            return false;
        folder.get_path_text(entry->folder_text);
        entry->folder_text[FOLDER_PATH_SIZE - 1] = 0;
    }
    INT_U32 length = 0;
    if (!device->read_u32(&length) || !read_name(device, length, &entry->name))
        return false;
    if (!device->read_u16(&entry->requested_width) || !device->read_u16(&entry->requested_height) ||
        !device->read_u16(&entry->loaded_width) || !device->read_u16(&entry->loaded_height))
        return false;
    // cache_entry is set again after the image read, whether or not the read succeeded.
    const bool read = entry->image.get_from_data_device(device);
    entry->image.cache_entry = entry;
    return read;
}

bool IMAGE_CACHE::get_from_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // Entries still referenced survive the purge but no longer match lookups. Entries read before
    // a failure stay in the cache.
    purge();
    INT_U8 version = 0;
    INT_U32 count = 0;
    if (!read_exact(device, &version, 1) || !device->read_u32(&count))
        return false;
    if (count == 0)
        return true;
    // Every entry is read before anything is kept for it, so a damaged count
    // (any u32, none taken as signed) ends at the first entry the device cannot
    // deliver.
    for (INT_U32 i = 0; i < count; i++)
    {
        // new_entry sets the cache pointer, and read_entry fills in everything else.
        IMAGE_CACHE_ENTRY* entry = new_entry(nullptr, nullptr);
        if (!read_entry(device, version, entry))
        {
            delete entry;
            return false;
        }
        append(entry);
    }
    return true;
}

// ---- The global cache --------------------------------------------------------

IMAGE_CACHE* global_image_cache()
{
    // After teardown, null is returned instead of building a second cache in storage already
    // destroyed.
    if (global_gone)
        return nullptr;
    if (!global_built)
    {
        // Built on the first call, whether that comes from an IMAGE_CACHE_LIFETIME or from direct
        // use.
        new (global_storage) IMAGE_CACHE();
        global_built = true;
    }
    // std::launder is needed to reach the object placed in the byte array through a pointer
    // derived from that array.
    return std::launder(reinterpret_cast<IMAGE_CACHE*>(global_storage));
}

IMAGE_CACHE_LIFETIME::IMAGE_CACHE_LIFETIME()
{
    if (lifetime_count++ == 0)
        global_image_cache();
}

IMAGE_CACHE_LIFETIME::~IMAGE_CACHE_LIFETIME()
{
    // The last lifetime object runs the destructor, which deletes every entry, and marks the cache
    // gone so later calls get null.
    if (--lifetime_count == 0 && global_built && !global_gone)
    {
        std::launder(reinterpret_cast<IMAGE_CACHE*>(global_storage))->~IMAGE_CACHE();
        global_gone = true;
    }
}
