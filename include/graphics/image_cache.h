#pragma once
// IMAGE_CACHE: named, reference-counted images loaded from files, so that every
// widget, style set and image set naming the same file at the same size shares
// one IMAGE. Entries are keyed by the folder's path text (compared with strcmp),
// the file name and the requested size; scaled variants are made from the image
// as loaded instead of from the file again; an image a user is going to change
// is first turned into a private (transient) copy. The whole cache is stored in
// and read from data devices; that record is how skin images travel.
//
// Users give an image back with release (entry_of (image)).
#include "core/data_device.h"
#include "core/folder.h"
#include "core/llist.h"
#include "core/types.h"
#include "graphics/colour.h"
#include "graphics/image.h"

class IMAGE_CACHE;

// Flags of IMAGE_CACHE::get_image (combinable).
enum : INT_U8
{
    IMAGE_CACHE_NO_FAILED = 1,   // a failed load leaves no entry behind
    IMAGE_CACHE_RELOAD = 2,      // a found entry is loaded again from its file at the requested size
    IMAGE_CACHE_AS_LOADED = 4,   // the base entry is accepted whatever its size; a new entry keeps the loaded size
    IMAGE_CACHE_FIND_ONLY = 8,   // a miss returns null without loading
};

// Requested size meaning "as loaded".
constexpr INT_U16 IMAGE_CACHE_AS_LOADED_SIZE = 0xFFFF;
// Version byte written by put_to_data_device.
constexpr INT_U8 IMAGE_CACHE_RECORD_VERSION = 2;

// One cached image. Stored form (per entry of the cache record, in the device's
// byte order): folder path text, 2048 bytes zero-filled (a FOLDER record in
// records of a version below 2); u32 name length and the name's bytes without
// terminator (0: no name); u16 requested width, height; u16 loaded width,
// height; the image as a raw image record. Counts and flags are not stored.
class IMAGE_CACHE_ENTRY
{
public:
    IMAGE_CACHE_ENTRY();
    ~IMAGE_CACHE_ENTRY();
    IMAGE_CACHE_ENTRY(const IMAGE_CACHE_ENTRY&) = delete;
    IMAGE_CACHE_ENTRY& operator=(const IMAGE_CACHE_ENTRY&) = delete;

    // The image as loaded: requested size equal to the loaded size (as a pair),
    // or 0xFFFF x 0xFFFF. An entry with an empty image (a failed load) never is.
    [[nodiscard]] bool is_base() const;

    char folder_text[FOLDER_PATH_SIZE];   // path text of the folder, terminated
    char* name;                           // owned heap text, or null
    INT_U16 requested_width;              // 0xFFFF: as loaded
    INT_U16 requested_height;
    INT_U16 loaded_width;                 // the file's image before any scaling
    INT_U16 loaded_height;
    IMAGE image;                          // its cache_entry names this entry
    INT_U16 references;                   // compared as signed
    INT_U8 transient;                     // private copy: never found, saved or shared
    INT_U8 purged;                        // dropped while referenced; deleted at its last release
    IMAGE_CACHE* cache;                   // borrowed: the cache whose list holds the entry
};

class IMAGE_CACHE : public DATA_DEVICE_CLIENT
{
public:
    IMAGE_CACHE();
    // free_all.
    ~IMAGE_CACHE() override;
    IMAGE_CACHE(const IMAGE_CACHE&) = delete;
    IMAGE_CACHE& operator=(const IMAGE_CACHE&) = delete;

    // Reads a cache record after purging the cache; entries read before a failed
    // read stay. Writes version 2 with every entry that is neither transient
    // nor purged.
    bool get_from_data_device(DATA_DEVICE* device) override;
    bool put_to_data_device(DATA_DEVICE* device) override;

    // The image of name in the folder named by folder_text at width x height
    // (0xFFFF: as loaded) holding one more reference, or null (also for an entry
    // remembered as failed, whose reference is counted all the same).
    IMAGE* get_image(const char* folder_text, const char* name, INT_U16 width, INT_U16 height, INT_U8 flags);
    // get_image with the folder's path text.
    IMAGE* get_image_from_path(const FOLDER& folder, const char* name, INT_U16 width, INT_U16 height,
                               INT_U8 flags);
    IMAGE* get_image_from_path(const char* folder_text, const char* name, INT_U16 width, INT_U16 height,
                               INT_U8 flags);

    // The same image with one more reference; null for null or an image no entry
    // of this cache holds.
    IMAGE* add_reference(IMAGE* image);
    // The entry of this cache holding the image; null for null, for an image
    // without entry (or held by another cache), or when the cache has no entries.
    IMAGE_CACHE_ENTRY* entry_of(const IMAGE* image) const;
    // Drops one reference. The entry is deleted at 0 when free_unreferenced or
    // its purged flag is set. Null does nothing.
    void release(IMAGE_CACHE_ENTRY* entry);
    // The entry's loaded size; the image's own size when no entry holds it; 0 for null.
    INT_U16 loaded_width(const IMAGE* image) const;
    INT_U16 loaded_height(const IMAGE* image) const;

    // Replaces *image by its variant at width x height: a cached one, the image
    // itself rescaled when it is an unshared scaled variant (and no copy is
    // forced), or a new scaled copy.
    void get_scaled(IMAGE** image, INT_U16 width, INT_U16 height, INT_U8 force_copy);
    // Replaces *image by a private (transient) copy unless it already is the only
    // reference of a non-base entry, which is just marked transient.
    void make_private(IMAGE** image);
    // make_private, then the IMAGE transform on the private image.
    void replace_colour(IMAGE** image, const ARGB_COLOUR* from, const ARGB_COLOUR* to);
    void colourise(IMAGE** image, const ARGB_COLOUR* for_red, const ARGB_COLOUR* for_green,
                   const ARGB_COLOUR* for_blue);
    void recolour(IMAGE** image, const ARGB_COLOUR* c);
    void to_greyscale(IMAGE** image);

    // Loads the entry's image again from its file at its requested size (a
    // failed load empties it).
    void reload(IMAGE* image);
    // reload for every entry that is not purged, in list order.
    void reload_all();
    // Deletes unreferenced entries and marks the others purged.
    void purge();
    // Deletes every entry whatever its count.
    void free_all();

    PTRLLIST entries;            // IMAGE_CACHE_ENTRY pointers, owned, in the order added
    INT_U8 free_unreferenced;    // delete at count 0 and keep no failed loads; clear in the global cache

private:
    IMAGE_CACHE_ENTRY* new_entry(const char* folder_text, const char* name);
    void append(IMAGE_CACHE_ENTRY* entry);
    void delete_entry(IMAGE_CACHE_ENTRY* entry);
    // One reference less; deleted by the free rule.
    void drop(IMAGE_CACHE_ENTRY* entry);
    // A new entry copying the entry's keys, sizes and image with count 1, appended.
    IMAGE_CACHE_ENTRY* copy_entry(const IMAGE_CACHE_ENTRY* entry);
    bool read_entry(DATA_DEVICE* device, INT_U8 version, IMAGE_CACHE_ENTRY* entry);
    bool write_entry(DATA_DEVICE* device, IMAGE_CACHE_ENTRY* entry);
};

// The process-wide cache of skin and widget images (free_unreferenced clear).
// It is built before and destroyed after every static object of any source file
// that includes this header, so no such object outlives the entries it holds.
// Null once it has been destroyed at exit.
IMAGE_CACHE* global_image_cache();

// Keeps the global cache alive while any including source file's static
// objects are: one instance per source file, counted.
class IMAGE_CACHE_LIFETIME
{
public:
    IMAGE_CACHE_LIFETIME();
    ~IMAGE_CACHE_LIFETIME();
    IMAGE_CACHE_LIFETIME(const IMAGE_CACHE_LIFETIME&) = delete;
    IMAGE_CACHE_LIFETIME& operator=(const IMAGE_CACHE_LIFETIME&) = delete;
};
static IMAGE_CACHE_LIFETIME image_cache_lifetime;
