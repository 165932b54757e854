#pragma once
// Shared by the patch tests: packages made by the packing tool below a test
// tree's "$APPDATA" (tree/app/data, through the base-path override), a run of
// the generator with its console text, and the checks that a "patch.xml"
// reads as XML and packs again.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/image_cache.h"
#include "core/folder.h"
#include "core/xml_parser.h"
#include "database.h"
#include "folder_helpers.h"
#include "installer_test_helpers.h"
#include "skin_fixtures.h"
#include "test_support.h"

// A package's description: extra elements of the head, the installation
// elements and the files they name (relative to the package's folder).
struct PATCH_PACKAGE
{
    std::string head;
    std::vector<std::string> installations;
    std::map<std::string, std::string> files;
};

// An INSTALLATION element holding the given FILE lines.
inline std::string installation(const std::string& name, const std::string& files, const std::string& inside = "")
{
    return "\t<INSTALLATION name=\"" + name + "\" allow_system_paths=\"no\" default_path=\"$USERAPP/demo\">\n" +
           inside + files + "\t</INSTALLATION>\n";
}

// A FILE line of files/<name> installed into "$HERE/bin".
inline std::string file_line(const std::string& name, const std::string& extra = "")
{
    return "\t\t<FILE src_name=\"" + name + "\" src_path_from_xml=\"files\" dest_path_from_inst_loc=\"$HERE/bin\"" +
           extra + "/>\n";
}

// Records XML errors instead of ending the program.
class RECORDING_XML_PARSER : public XML_PARSER
{
public:
    void error(const char* message, const char*, INT_S32 line) override
    {
        errors += std::string(message != nullptr ? message : "") + " at " + std::to_string(line) + "\n";
    }
    std::string errors;
};

class PATCH_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A package's database carries the image cache: pictures an earlier
        // test of the process left in it would only make it larger.
        if (global_image_cache() != nullptr)
            global_image_cache()->purge();
        tree.make_folder("app/data");
        const FOLDER base = existing_folder_at(tree.sub("app"));
        set_base_path(&base, "");
    }
    void TearDown() override { clear_base_path(); }

    // Writes folder (below "$APPDATA") with the package's files, a licence
    // and its description (language: extra elements of its one language),
    // and packs it as folder/name.
    void pack(const std::string& folder, const PATCH_PACKAGE& package, const std::string& name,
              const std::string& language = "")
    {
        const std::string root = "app/data/" + folder;
        for (const auto& file : package.files)
            tree.write_file(root + "/" + file.first, file.second);
        tree.write_file(root + "/licence.txt", "Licence\n");
        std::string titles;
        for (const std::string& element : package.installations) {
            const size_t start = element.find("name=\"") + 6;
            titles += "\t\t<INSTALLATION name=\"" + element.substr(start, element.find('"', start) - start) +
                      "\" string=\"Title\"/>\n";
        }
        std::string text = "<INSTALLER default_language_name=\"English\">\n"
                           "\t<APPLICATION version=\"1.0\" build_number=\"1\" app_string=\"demo\"/>\n"
                           "\t<LOG dest_path_from_inst_loc=\"$HERE\"/>\n" +
                           package.head;
        for (const std::string& element : package.installations)
            text += element;
        text += "\t<LANGUAGE name=\"English\">\n\t\t<INSTALLER_TITLE string=\"Demo Setup\"/>\n" +
                language + titles +
                "\t\t<LICENCE path=\"\" filename=\"licence.txt\"/>\n\t</LANGUAGE>\n</INSTALLER>\n";
        tree.write_file(root + "/setup.xml", text);
        make_package(tree, tree.sub(root + "/setup.xml"), root + "/" + name);
    }

    // Runs the generator on argument; answers the console text.
    std::string run(const std::string& argument)
    {
        testing::internal::CaptureStdout();
        create_patch(argument);
        return testing::internal::GetCapturedStdout();
    }

    // The generator on the argument, its console where it is.
    void create_patch(const std::string& argument)
    {
        std::vector<char> text(argument.begin(), argument.end());
        text.push_back('\0');
        SKIN_GLOBALS_SCOPE globals;   // the loaded databases set the shared sets
        installer_database.create_patch(text.data());
    }

    // The XML reader takes the file whole, and the packing tool packs it from
    // folder (below "$APPDATA"), where its sources are; answers the packed
    // database through loaded.
    void check_reads_and_packs(const std::string& patch, const std::string& folder, DATABASE* loaded)
    {
        RECORDING_XML_PARSER parser;
        const std::string text = tree.read_file(patch);
        EXPECT_TRUE(parser.parse_buffer(text.data(), static_cast<INT_S32>(text.size()))) << parser.errors;
        EXPECT_EQ("", parser.errors);

        const std::string root = "app/data/" + folder;
        tree.write_file(root + "/patch.xml", text);
        PACK_OPTIONS options;
        options.package_only = true;
        std::string error;
        ASSERT_TRUE(pack_installer(tree.sub(root + "/patch.xml").c_str(), tree.sub(root + "/patch.pkg").c_str(),
                                   options, &error))
            << error;
        SKIN_GLOBALS_SCOPE globals;
        loaded->data_folder = existing_folder_at(tree.sub(root));
        ASSERT_TRUE(loaded->load_package("patch.pkg"));
    }

    TEMP_TREE tree;
    SEAM_SCOPE seams{tree};
};
