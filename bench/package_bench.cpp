// Builds a package from a tree of files and extracts every member again, and
// times tar -cf / tar -xf of the same tree for comparison, at block sizes of
// 4 KiB and 64 KiB; then times replacing members of 1,000 bytes in a package
// of 10,000 (the first add after an open and the replaces after it).
//   package_bench [total MiB, default 200]
//   package_bench replace      (the replace row alone)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/data_file.h"
#include "core/error.h"
#include "core/package.h"
#include "platform/linux/file_system.h"

namespace
{
// One generated file, kept so the package step can add it and the extract step can name it again;
// main counts the members whose folder is non-empty as the small files.
struct MEMBER
{
    std::string folder; // relative, "" for the top
    std::string name;
    size_t size;
};

// Returns the FOLDER for an existing directory, and ends the whole program with status 1 when the
// path is not one, so callers never check the result.
FOLDER folder_at(const std::string& path)
{
    FOLDER folder;
    if (!folder_set_if_directory(&folder, path.c_str()))
    {
        fprintf(stderr, "no folder %s\n", path.c_str());
        exit(1);
    }
    return folder;
}

// Forks, runs the command with execvp (which searches PATH for the first argument) and waits for
// it; the result is true only when the child exited normally with status 0.
bool run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0)
    {
        execvp(argv[0], argv.data());
        // Reached only when exec fails; status 127 makes the parent's check return false, and
        // _exit skips the child's copy of stdio buffers and exit handlers.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns -1 when stat fails, and that -1 goes straight into the printed sizes and ratios.
off_t file_size(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

void write_file(const std::string& path, size_t size, INT_U32* seed)
{
    // Rounds up to whole 32-bit words, e.g. size 1001 makes 251 words (1004 bytes), but only the
    // first 1001 bytes are written.
    std::vector<INT_U32> words((size + 3) / 4);
    for (INT_U32& word : words)
    {
        *seed = *seed * 1664525u + 1013904223u;
        // The seed is shared through the pointer, so each following file continues the sequence
        // and gets different content.
        word = *seed;
    }
    FILE* file = fopen(path.c_str(), "wb");
    // Short-circuit order means a failed fopen never reaches fwrite; a short write or a failing
    // fclose also counts as failure.
    if (!file || fwrite(words.data(), 1, size, file) != size || fclose(file) != 0)
    {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

// A few thousand small files in 20 folders (about an eighth of the total) and
// files of several MiB for the rest.
std::vector<MEMBER> build_tree(const std::string& root, size_t total)
{
    std::vector<MEMBER> members;
    INT_U32 seed = 12345;
    // With the default 200 MiB, small files stop once at least 25 MiB have been made.
    size_t small_total = total / 8;
    size_t made = 0;
    for (int d = 0; d < 20; d++)
        mkdir((root + "/d" + std::to_string(d)).c_str(), 0755);
    // The test comes before each file, so the last small file can overshoot small_total by up to
    // one file's size.
    for (int i = 0; made < small_total; i++)
    {
        // Size and content draw from the same seed: it is stepped here, then stepped again once
        // per word inside write_file.
        seed = seed * 1103515245u + 12345u;
        // Gives sizes from 200 to 16199 bytes.
        size_t size = 200 + (seed >> 8) % 16000;
        // i % 20 deals the files round robin into d0..d19, which the loop above created.
        MEMBER member = {"d" + std::to_string(i % 20), "small" + std::to_string(i) + ".dat", size};
        write_file(root + "/" + member.folder + "/" + member.name, size, &seed);
        members.push_back(member);
        made += size;
    }
    for (int i = 0; made < total; i++)
    {
        // Sizes cycle through 3 to 8 MiB plus 12345 bytes, so i = 0 gives 3158073 bytes, and the
        // clamp makes made end exactly at total.
        size_t size = std::min<size_t>((3 + i % 6) * 1048576 + 12345, total - made);
        MEMBER member = {"", "large" + std::to_string(i) + ".bin", size};
        write_file(root + "/" + member.name, size, &seed);
        members.push_back(member);
        made += size;
    }
    return members;
}

// Replaces members of 1,000 bytes in a package of 10,000, on disk and in
// directory mode: the first add after an open, and the mean of the replaces
// after it (each frees the blocks the next one takes).
bool replace_row(const std::string& root)
{
    const int members = 10000;
    const int replaces = 300;
    const std::string sources = root + "/replace_src";
    mkdir(sources.c_str(), 0755);
    INT_U32 seed = 777;
    // Both sources are 1000 bytes, but the seed runs on between them, so a and b differ in
    // content.
    write_file(sources + "/a", 1000, &seed);
    write_file(sources + "/b", 1000, &seed);
    FOLDER source = folder_at(sources);
    FOLDER package_folder = folder_at(root);
    {
        // Built in directory mode: lookups stay in memory while it grows.
        PACKAGE package(package_folder, "replace.pkg", true, 4096, true, false);
        // A null file means the open or create failed.
        if (!package.file)
            return false;
        // Creates member0 to member9999, so every later name the benchmark picks already exists
        // and each add is a replace.
        for (int i = 0; i < members; i++)
        {
            const std::string entry = "member" + std::to_string(i);
            if (!package_add_file(&package, source, "a", entry.c_str()))
            {
                fprintf(stderr, "add %s: %s\n", entry.c_str(), last_error_text());
                return false;
            }
        }
    }
    // The block above has closed the built package, and each pass opens it afresh; false and true
    // are passed as keep_directory to give the two printed modes.
    for (bool keep_directory : {false, true})
    {
        PACKAGE package(package_folder, "replace.pkg", false, 0, keep_directory, false);
        if (!package.file)
            return false;
        bool ok = true;
        // The first add after opening is timed on its own, so any cost the open leaves to the
        // first add shows up here and not in the mean.
        const double first = milliseconds([&] { ok = package_add_file(&package, source, "b", "member5000"); });
        INT_U32 pick = 99;
        const double all = milliseconds([&] {
            for (int i = 0; ok && i < replaces; i++)
            {
                // Steps a pseudo-random pick among the 10000 members. Adds alternate between a and
                // b, so each replace writes content different from the last one for that member.
                pick = pick * 1103515245u + 12345u;
                const std::string entry = "member" + std::to_string((pick >> 8) % members);
                // The loop stops at the first failure, and the error is reported after the timing.
                ok = package_add_file(&package, source, i % 2 ? "a" : "b", entry.c_str());
            }
        });
        if (!ok)
        {
            fprintf(stderr, "replace: %s\n", last_error_text());
            return false;
        }
        printf("replace, %d members of 1000 bytes, blocks of 4096, %s: first add after the open %.2f ms, "
               "replace %.2f ms (mean of %d)\n",
               members, keep_directory ? "directory mode" : "on disk", first, all / replaces, replaces);
    }
    // The package objects are gone at this point, so the sources and the package file can be
    // removed.
    run({"rm", "-rf", sources, root + "/replace.pkg"});
    return true;
}

long max_rss_kib()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in KiB and covers this process alone, so tar and diff in the child
    // processes are not counted.
    return usage.ru_maxrss;
}
} // namespace

int main(int argc, char** argv)
{
    // A first argument "replace" runs only the replace row; any other first argument is read as
    // MiB.
    const bool replace_only = argc > 1 && strcmp(argv[1], "replace") == 0;
    size_t total_mib = argc > 1 && !replace_only ? strtoul(argv[1], nullptr, 10) : 200;
    // Text that is not a number parses as 0, which is raised to 1 MiB.
    if (total_mib < 1)
        total_mib = 1;
    const char* base = getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/package-bench-XXXXXX";
    // mkdtemp rewrites its template in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()))
        return 1;
    const std::string root = buffer.data();
    if (replace_only)
    {
        set_data_file_pool(4);
        const bool ok = replace_row(root);
        set_data_file_pool(0);
        run({"rm", "-rf", root});
        return ok ? 0 : 1;
    }
    const std::string tree = root + "/tree";
    mkdir(tree.c_str(), 0755);

    // The tree is built once and shared by tar and by both block sizes.
    std::vector<MEMBER> members = build_tree(tree, total_mib * 1048576);
    size_t small_count = 0;
    for (const MEMBER& member : members)
        small_count += member.folder.empty() ? 0 : 1;
    printf("tree: %zu files (%zu small, %zu large), %zu MiB, file cache size %d\n", members.size(), small_count,
           members.size() - small_count, total_mib, file_cache_size);

    // tar of the same tree, uncompressed.
    auto start = std::chrono::steady_clock::now();
    // The tar times are the denominators of the package ratios printed later. -C with "." stores
    // paths relative to the tree.
    if (!run({"tar", "-cf", root + "/tree.tar", "-C", tree, "."}))
        return 1;
    double tar_create = seconds_since(start);
    mkdir((root + "/tar_out").c_str(), 0755);
    start = std::chrono::steady_clock::now();
    if (!run({"tar", "-xf", root + "/tree.tar", "-C", root + "/tar_out"}))
        return 1;
    double tar_extract = seconds_since(start);
    printf("tar: create %.3f s, extract %.3f s, archive %lld bytes\n", tar_create, tar_extract,
           static_cast<long long>(file_size(root + "/tree.tar")));
    // tar_out goes, but tree.tar stays so its size can be compared with each package.
    run({"rm", "-rf", root + "/tar_out"});

    // Short-lived source and target files reuse their buffers.
    set_data_file_pool(4);
    FOLDER package_folder = folder_at(root);
    for (INT_S32 block_size : {4096, 65536})
    {
        std::string package_name = "bench" + std::to_string(block_size) + ".pkg";
        start = std::chrono::steady_clock::now();
        {
            PACKAGE package(package_folder, package_name.c_str(), true, block_size, true, false);
            if (!package.file)
                return 1;
            for (const MEMBER& member : members)
            {
                // A folder is looked up per member, for the tree root or for its dN subfolder.
                FOLDER source = folder_at(member.folder.empty() ? tree : tree + "/" + member.folder);
                std::string entry = member.folder.empty() ? member.name : member.folder + "/" + member.name;
                if (!package_add_file(&package, source, member.name.c_str(), entry.c_str()))
                {
                    fprintf(stderr, "add %s: %s\n", entry.c_str(), last_error_text());
                    return 1;
                }
            }
        }
        double add_time = seconds_since(start);

        std::string out = root + "/out" + std::to_string(block_size);
        start = std::chrono::steady_clock::now();
        {
            PACKAGE package(package_folder, package_name.c_str(), false, 0, true, true);
            if (!package.file)
                return 1;
            mkdir(out.c_str(), 0755);
            // The d0..d19 folders are created before extracting, in the same layout as the source
            // tree.
            for (int d = 0; d < 20; d++)
                mkdir((out + "/d" + std::to_string(d)).c_str(), 0755);
            FOLDER target = folder_at(out);
            for (const MEMBER& member : members)
            {
                std::string entry = member.folder.empty() ? member.name : member.folder + "/" + member.name;
                if (!package_extract(&package, target, entry.c_str(), nullptr))
                {
                    fprintf(stderr, "extract %s: %s\n", entry.c_str(), last_error_text());
                    return 1;
                }
            }
        }
        double extract_time = seconds_since(start);
        // diff -r -q exits 0 only when the extracted tree matches the source tree file for file.
        bool same = run({"diff", "-r", "-q", tree, out});
        printf("package, blocks of %6d: add %.3f s (%.2fx tar), extract %.3f s (%.2fx tar), package %lld bytes "
               "(%.3fx tar archive), contents %s\n",
               block_size, add_time, add_time / tar_create, extract_time, extract_time / tar_extract,
               static_cast<long long>(file_size(root + "/" + package_name)),
               static_cast<double>(file_size(root + "/" + package_name)) /
                   static_cast<double>(file_size(root + "/tree.tar")),
               same ? "identical" : "DIFFERENT");
        // Removes this block size's output and package before the next block size runs.
        run({"rm", "-rf", out, root + "/" + package_name});
    }
    // The replace row runs last, in the same root, after the tar and package rows.
    if (!replace_row(root))
        return 1;
    set_data_file_pool(0);
    printf("peak resident memory: %ld KiB\n", max_rss_kib());
    run({"rm", "-rf", root});
    return 0;
}
