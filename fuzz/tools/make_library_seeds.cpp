// Writes the real-size seeds of package_fuzz and image_cache_fuzz with the
// library itself: a package of five real files (one member replaced, so the
// free list holds blocks), an image cache record of three decoded images, and
// a page tool manager file of 256 constants without a type (5 bytes each) with
// padding after it: it loads, and what it saves must load again.
// Built by hand against a normal build, e.g.
//   g++ -std=c++17 -Iinclude -Idata -I/usr/include/freetype2 fuzz/tools/make_library_seeds.cpp \
//       build/test/libmarn.a -lpng -ljpeg -lfreetype -lexpat -lz -lX11 -lXext -lXpm -lXxf86vm -lGL \
//       -lasound -lpthread
// and run as: a.out <folder of the member files> <output folder>.
#include <cstdio>
#include <string>
#include "../../tests/support/memory_device.h"
#include "core/package.h"
#include "core/folder.h"
#include "graphics/image.h"
#include "graphics/image_cache.h"
#include "platform/linux/file_system.h"
#include "ptm/ptm_app_info.h"
#include "ptm/ptm_resources.h"
#include "ptm/ptm_stream.h"

int main(int argc, char** argv)
{
    const char* src = argv[1];   // folder holding the member files
    const char* out = argv[2];   // output folder
    FOLDER from, to;
    snprintf(from.path, sizeof from.path, "%s", src);
    snprintf(to.path, sizeof to.path, "%s", out);
    const char* members[] = {"document.txt", "palette.png", "grey.jpg", "pattern.pcx", "shapes.ttf"};
    for (int block : {1024})
    {
        std::string name = "members_block" + std::to_string(block) + ".pkg";
        PACKAGE* package = new PACKAGE(to, name.c_str(), true, block, true, false);
        if (!package->file) return 1;
        for (const char* m : members)
            if (!package_add_file(package, from, m, m)) return 2;
        // Replace one, so the free list holds blocks.
        if (!package_add_file(package, from, "grey.jpg", "document.txt")) return 3;
        delete package;
    }
    // Image cache record with three real images.
    IMAGE_CACHE cache;
    int loaded = 0;
    for (const char* m : {"palette.png", "grey.jpg", "pattern.pcx"})
        if (IMAGE* image = cache.get_image_from_path(from, m, 64, 48, 0)) { loaded++; (void)image; }
    MEMORY_DEVICE device;
    if (!cache.put_to_data_device(&device)) return 4;
    std::string path = std::string(out) + "/cache_three_images";
    FILE* f = fopen(path.c_str(), "wb");
    unsigned char swap = 0;
    fwrite(&swap, 1, 1, f);
    fwrite(device.bytes.data(), 1, device.bytes.size(), f);
    fclose(f);
    printf("loaded %d, cache record %zu bytes\n", loaded, device.bytes.size());

    ptm_load_files = 0;
    WM_PTM_APP_INFO* app = new WM_PTM_APP_INFO();
    if (!app->set_constant_count(256)) return 5;
    for (INT_S32 i = 0; i < 256; ++i)
        app->constants[i]->value.set_type(10);
    MEMORY_DEVICE ptm;
    if (!app->save_to_device(&ptm, 0)) return 6;
    path = std::string(out) + "/regression_untyped_constants";
    f = fopen(path.c_str(), "wb");
    fwrite(&swap, 1, 1, f);
    fwrite(ptm.bytes.data(), 1, ptm.bytes.size(), f);
    const std::string padding(2048, '\0');
    fwrite(padding.data(), 1, padding.size(), f);
    fclose(f);
    return 0;
}
