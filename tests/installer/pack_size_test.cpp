// The packing tool refuses a package the installer could never unpack: its
// lengths are 32-bit signed. The large file is sparse, so nothing is written.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "installer_test_helpers.h"
#include "pack_writer.h"
#include "test_support.h"

TEST(PackSize, PackageOverTwoGibibytesIsRefusedWithTheLimit)
{
    TEMP_TREE tree;
    const std::string description = write_small_description(
        tree, "", "\t\t<FILE src_name=\"huge.bin\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE\"/>\n");
    const int huge = open(tree.sub("desc/files/huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(huge, 0);
    ASSERT_EQ(0, ftruncate(huge, 2200000000LL));
    close(huge);

    for (const bool package_only : {true, false})
    {
        SCOPED_TRACE(package_only ? "package" : "installer");
        PACK_OPTIONS options;
        options.package_only = package_only;
        options.installer = installer_program();
        std::string error;
        EXPECT_FALSE(pack_installer(description.c_str(), tree.sub("out.bin").c_str(), options, &error));
        EXPECT_NE(std::string::npos, error.find("the package is too large")) << error;
        EXPECT_NE(std::string::npos, error.find("at most 2147483647 bytes")) << error;
        EXPECT_FALSE(tree.exists("out.bin"));
    }
}
