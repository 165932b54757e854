// Language files: reading one translation whose STRING holds 25,000, 50,000
// and 100,000 lines. Expat hands such a text over in many pieces; joining
// them must cost linear time, so each doubling of the lines should about
// double the time (a ratio near 2, not near 4).
// Then files of 5,000, 20,000 and 75,000 translations whose key ids come in
// no order (as when a file is written by hand): the table is ordered once, so four
// times the entries should cost about four times as long, not sixteen.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench_support.h"
#include "core/folder.h"
#include "core/translation.h"

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 5;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    char folder_template[] = "/tmp/language_bench_XXXXXX";
    if (mkdtemp(folder_template) == nullptr)
        return 1;
    const std::string folder_path = folder_template;
    FOLDER folder;
    snprintf(folder.path, sizeof folder.path, "%s", folder_path.c_str());

    const int sizes[] = {25000, 50000, 100000};
    double previous = 0;
    for (int lines : sizes)
    {
        std::string document = "<LANGUAGE name=\"Bench\">\n<TRANSLATION><KEY_STRING>Licence</KEY_STRING><STRING>";
        for (int k = 0; k < lines; k++)
            document += "Line " + std::to_string(k) + " of the licence text, as long as a line of it is\n";
        document += "</STRING></TRANSLATION>\n</LANGUAGE>\n";
        const std::string name = "lines-" + std::to_string(lines) + ".xml";
        std::ofstream(folder_path + "/" + name, std::ios::binary) << document;

        bool loaded = true;
        const double ms = best_ms(rounds, 1, [&]() {
            TRANSLATION_TABLE table;
            loaded = load_language_into_table(&table, &folder, name.c_str()) && table.count == 1 && loaded;
        });
        if (previous > 0)
            printf("language file, STRING of %6d lines (%7zu bytes): %8.2f ms, %.2f x the half%s\n", lines,
                   document.size(), ms, ms / previous, loaded ? "" : " (NOT LOADED)");
        else
            printf("language file, STRING of %6d lines (%7zu bytes): %8.2f ms%s\n", lines, document.size(), ms,
                   loaded ? "" : " (NOT LOADED)");
        previous = ms;
        unlink((folder_path + "/" + name).c_str());
    }

    const int entry_counts[] = {5000, 20000, 75000};
    for (int entries : entry_counts)
    {
        std::string document = "<LANGUAGE name=\"Bench\">\n";
        for (int k = 0; k < entries; k++)
        {
            // Distinct ids scattered over the whole range.
            const unsigned long long id = (static_cast<unsigned long long>(k) + 1) * 0x9E3779B97F4A7C15ull;
            document += "<TRANSLATION key_id=\"" + std::to_string(static_cast<long long>(id)) +
                        "\">\n\t<STRING>Meldung Nummer " + std::to_string(k) +
                        " des Installationsprogramms</STRING>\n</TRANSLATION>\n";
        }
        document += "</LANGUAGE>\n";
        const std::string name = "entries-" + std::to_string(entries) + ".xml";
        std::ofstream(folder_path + "/" + name, std::ios::binary) << document;

        bool loaded = true;
        const double ms = best_ms(entries > 20000 ? 1 : rounds, 1, [&]() {
            TRANSLATION_TABLE table;
            loaded = load_language_into_table(&table, &folder, name.c_str()) && table.count == entries && loaded;
        });
        printf("language file of %6d translations (%7zu bytes): %10.2f ms%s\n", entries, document.size(), ms,
               loaded ? "" : " (NOT LOADED)");
        unlink((folder_path + "/" + name).c_str());
    }
    rmdir(folder_path.c_str());
    return 0;
}
