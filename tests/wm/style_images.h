#pragma once
// Tiny solid PNGs in a temporary folder, for style sets and captions that load
// image sets by name, and the reference count of a cached image.
#include <gtest/gtest.h>

#include <string>

#include "core/data_file.h"
#include "core/folder.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "platform/linux/file_system.h"
#include "test_support.h"

class STYLE_IMAGE_FOLDER
{
public:
    STYLE_IMAGE_FOLDER()
    {
        EXPECT_TRUE(folder_set_if_directory(&folder, tree.path().c_str()));
        folder.get_path_text(path_text);
    }

    // A w x h PNG of one colour named name + ".png"; pixel (tx, ty) may be made
    // transparent.
    void write_solid(const std::string& name, int w, int h, ARGB_COLOUR colour, int tx = -1, int ty = -1) const
    {
        IMAGE image;
        image.create((INT_S16)w, (INT_S16)h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                image.pixels[y * image.stride + x] = (x == tx && y == ty) ? 0 : colour;
        DATA_FILE* file = open_data_file(folder, (name + ".png").c_str(), 1, 0, false);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(image.save_png(file));
        ASSERT_TRUE(close_data_file(&file));
    }

    TEMP_TREE tree;
    FOLDER folder;
    char path_text[FOLDER_PATH_SIZE] = {};
};

// References held on the cached image; -1 when the image is not cached.
inline int cache_references(const IMAGE* image)
{
    IMAGE_CACHE_ENTRY* entry = global_image_cache()->entry_of(image);
    return entry != nullptr ? (INT_S16)entry->references : -1;
}
