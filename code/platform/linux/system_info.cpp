// System information. gather_system_info may run from static construction,
// before main: it touches no other global object that needs construction,
// starts no shell and bounds every query that could stall (the resolver, a
// hung network mount, a wedged getconf).
#include "core/marn_string.h"
#include "platform/linux/system_info.h"

#include "platform/linux/event_pump.h"
#include "platform/linux/file_system.h"
#include "platform/linux/joystick.h"
#include "platform/linux/tcpip.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so getconf runs with this process's environment.
extern char** environ;

namespace {

// Time limits of the queries that can stall.
constexpr INT_U32 WORD_SIZE_TIME_LIMIT = 2000;
constexpr INT_U32 HOST_LOOKUP_TIME_LIMIT = 2000;
constexpr INT_U32 DRIVE_QUERY_TIME_LIMIT = 2000;
// A "/proc" file larger than this is not one we understand.
constexpr size_t PROC_FILE_LIMIT = 16 * 1024 * 1024;

INT_U32 monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds truncated to 32 bits wrap about every 49.7 days. Callers only subtract two
    // readings as unsigned values, which stays correct across a single wrap.
    return static_cast<INT_U32>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// The whole file, or false when it cannot be read.
bool read_text_file(const char* path, std::string* text)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    text->clear();
    char chunk[4096];
    bool ok = true;
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Reading stops at the chunk that would exceed the limit, but the result is still true, so
        // the caller parses only what was read.
        if (text->size() + static_cast<size_t>(got) > PROC_FILE_LIMIT)
            break;
        text->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return ok;
}

// Calls visit(line, length) for each line of text (without its line feed).
template <typename VISIT> void for_each_line(const char* text, VISIT visit)
{
    if (text == nullptr)
        return;
    const char* line = text;
    // For "a\n\nb\n" this visits "a", "" and "b": a final line feed adds no empty line because the
    // loop stops at the terminator.
    while (*line != '\0') {
        const char* end = strchr(line, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
        visit(std::string(line, length));
        if (end == nullptr)
            break;
        line = end + 1;
    }
}

bool begins_with(const std::string& line, const char* prefix)
{
    return line.compare(0, strlen(prefix), prefix) == 0;
}

// For example, saturate_u32(5000000000) gives 4294967295, so sums of large memory sizes stay at
// the maximum instead of wrapping.
INT_U32 saturate_u32(unsigned long long value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<INT_U32>(value); }

INT_U32 add_saturated(INT_U32 a, INT_U32 b) { return saturate_u32(static_cast<unsigned long long>(a) + b); }

// Drive statistics that the caller may stop waiting for: the worker thread and
// the caller each hold one reference, and the last one frees the job.
struct DRIVE_JOB
{
    std::mutex lock;
    std::condition_variable finished;
    // One reference belongs to the worker and one to the caller. Whichever of them releases second
    // deletes the job, so neither may touch it after release_job.
    std::atomic<int> references{2};
    std::vector<std::string> paths;
    std::vector<INT_U32> free_space;
    // Paths are answered in order, so the entries below done are final; done and free_space are
    // read and written only under lock.
    size_t done = 0;
};

void release_job(DRIVE_JOB* job)
{
    // fetch_sub returns the previous count, so 1 means this call dropped the last reference.
    if (job->references.fetch_sub(1) == 1)
        delete job;
}

void* drive_worker(void* argument)
{
    DRIVE_JOB* job = static_cast<DRIVE_JOB*>(argument);
    for (size_t index = 0; index < job->paths.size(); ++index) {
        struct statvfs statistics;
        INT_U32 megabytes = 0;
        // An empty path or a failing statvfs leaves 0 for that drive.
        if (!job->paths[index].empty() && statvfs(job->paths[index].c_str(), &statistics) == 0)
            megabytes = free_megabytes(statistics.f_bavail, statistics.f_frsize);
        {
            std::lock_guard<std::mutex> hold(job->lock);
            job->free_space[index] = megabytes;
            job->done = index + 1;
        }
        // Notified after the lock is released, so the waiting caller wakes to a free mutex and
        // checks done again.
        job->finished.notify_all();
    }
    release_job(job);
    return nullptr;
}

// Free megabytes of each path; 0 for what has not answered when the time is up.
std::vector<INT_U32> free_space_within(const std::vector<std::string>& paths, INT_U32 timeout_ms)
{
    // Every entry starts at 0, so a path the worker has not reached by the deadline reports 0.
    std::vector<INT_U32> result(paths.size(), 0);
    if (paths.empty())
        return result;
    DRIVE_JOB* job = new DRIVE_JOB;
    job->paths = paths;
    job->free_space.assign(paths.size(), 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached because nobody joins it: a statvfs stuck on a hung mount may outlive this call, and
    // the reference count then frees the job.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, drive_worker, job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        // The worker never ran, so its reference was never going to be dropped; the job is deleted
        // directly instead of through release_job.
        delete job;
        return result;
    }
    {
        std::unique_lock<std::mutex> hold(job->lock);
        // Returns at the deadline or once every path is done; spurious wakeups recheck the
        // predicate.
        job->finished.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                               [job] { return job->done == job->paths.size(); });
        // With three paths and only the first answered in time, the result is {first, 0, 0}.
        for (size_t index = 0; index < job->done; ++index)
            result[index] = job->free_space[index];
    }
    release_job(job);
    return result;
}

// Reaps the child if it ends before timeout_ms have passed since started
// (monotonic_ms); false when it still runs then.
bool ended_within(pid_t child, INT_U32 started, INT_U32 timeout_ms)
{
    for (;;) {
        pid_t result = waitpid(child, nullptr, WNOHANG);
        // An error other than EINTR, such as no such child, is treated as ended, since nothing is
        // left to wait for.
        if (result == child || (result < 0 && errno != EINTR))
            return true;
        INT_U32 waited = monotonic_ms() - started;
        if (waited >= timeout_ms)
            return false;
        // Sleeps at most 2 ms between polls, and less near the deadline, so the overrun stays
        // small.
        INT_U32 pause = timeout_ms - waited < 2 ? timeout_ms - waited : 2;
        struct timespec step = {0, static_cast<long>(pause) * 1000000};
        nanosleep(&step, nullptr);
    }
}

// Whether festival is an executable file in a folder of the search path.
bool festival_on_search_path()
{
    const char* search = getenv("PATH");
    // An unset or empty PATH falls back to a fixed list of common folders.
    std::string folders = (search != nullptr && search[0] != '\0') ? search : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = folders.find(':', start);
        std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry, from a leading colon or "::", means the current folder.
        std::string path = (folder.empty() ? std::string(".") : folder) + "/festival";
        struct stat status;
        // Requires a regular file that access() reports as executable for this process.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
}

} // namespace

SYSTEM_INFO::~SYSTEM_INFO() { release_system_info(this); }

INT_U32 free_megabytes(INT_U64 available_blocks, INT_U64 block_size)
{
    // The product is formed in 128 bits so it cannot overflow. For example, 1000000 blocks of 4096
    // bytes is 4096000000 bytes, which gives 3906 megabytes.
    unsigned __int128 bytes = static_cast<unsigned __int128>(available_blocks) * block_size;
    unsigned __int128 megabytes = bytes / 1048576u;
    return megabytes > UINT32_MAX ? UINT32_MAX : static_cast<INT_U32>(megabytes);
}

INT_U32 free_megabytes_within(const char* path, INT_U32 timeout_ms)
{
    if (path == nullptr)
        return 0;
    // A one-path job; 0 on failure or when the drive does not answer in time.
    return free_space_within({path}, timeout_ms)[0];
}

// The word size cannot change within a run: getconf is asked until it answers
// (each ask starts a process, and the installer's database clears gather the
// system information again).
INT_S32 system_word_size()
{
    // 0 means not yet known, so a failed or timed-out ask is repeated on the next call. Two racing
    // threads may both spawn getconf, but they store the same answer.
    static std::atomic<INT_S32> known{0};
    INT_S32 size = known.load(std::memory_order_relaxed);
    if (size == 0) {
        size = word_size_within(WORD_SIZE_TIME_LIMIT);
        known.store(size, std::memory_order_relaxed);
    }
    return size;
}

INT_S32 word_size_within(INT_U32 timeout_ms)
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and error go to /dev/null and standard output to the pipe. dup2 gives
    // descriptor 1 without close-on-exec, while the original pipe ends close at exec.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "getconf";
    char argument[] = "LONG_BIT";
    char* arguments[] = {program, argument, nullptr};
    pid_t child = -1;
    bool spawned = posix_spawnp(&child, "getconf", &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // With its own write end closed, the parent's read sees end of file once getconf, the only
    // writer left, closes its output.
    close(output[1]);
    if (!spawned) {
        close(output[0]);
        return 0;
    }

    char text[64];
    size_t used = 0;
    INT_U32 started = monotonic_ms();
    bool finished = false;
    for (;;) {
        INT_U32 waited = monotonic_ms() - started;
        if (waited >= timeout_ms)
            break;
        pollfd ready = {output[0], POLLIN, 0};
        // Waits only for the time remaining, so the whole read stays within timeout_ms.
        int result = poll(&ready, 1, static_cast<int>(timeout_ms - waited));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        // Leaves one byte for the terminator written after the loop.
        ssize_t got = read(output[0], text + used, sizeof text - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            finished = got == 0;
            break;
        }
        used += static_cast<size_t>(got);
        // A full buffer is taken as a finished answer, and the rest of the output is ignored.
        if (used == sizeof text - 1) {
            finished = true;
            break;
        }
    }
    close(output[0]);
    // Its answer counts only once it has also ended within the time: one that
    // closed its output or filled the buffer may still stay.
    if (!finished || !ended_within(child, started, timeout_ms)) {
        // Killed and then waited for, so no zombie remains; any partial answer is discarded.
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return 0;
    }
    text[used] = '\0';
    // Parses the leading number, so "64\n" gives 64; text without one gives 0.
    return static_cast<INT_S32>(strtol(text, nullptr, 10));
}

void computer_name_from_host(const char* host, char* output)
{
    if (output == nullptr)
        return;
    output[0] = '\0';
    if (host == nullptr)
        return;
    // For example, "box.lan" gives "box"; at most 255 characters are copied, so output must hold
    // 256 bytes.
    size_t length = strcspn(host, ".");
    if (length > 255)
        length = 255;
    memcpy(output, host, length);
    output[length] = '\0';
}

void read_cpuinfo_text(const char* text, SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    INT_S32 count = 0;
    for_each_line(text, [&count](const std::string& line) {
        // The first pass only counts "processor" lines so the speed array can be sized before the
        // second pass fills it.
        if (begins_with(line, "processor") && count < INT32_MAX)
            ++count;
    });
    // At least 1, so an empty or unreadable cpuinfo still yields one CPU with speed 0.
    info->cpu_count = count > 0 ? count : 1;
    info->cpu_type = 0;
    // Zero-initialized; freed by release_system_info.
    info->cpu_speeds = new INT_S32[info->cpu_count]();
    INT_S32 current = -1;
    for_each_line(text, [&current, info](const std::string& line) {
        if (begins_with(line, "processor")) {
            // current indexes the processor block being read; lines before the first "processor"
            // line are skipped while it is -1.
            ++current;
            return;
        }
        if (current < 0 || current >= info->cpu_count)
            return;
        if (begins_with(line, "vendor_id")) {
            // 2 for Intel, 1 for AMD, 0 otherwise. It is one value for the whole machine, and the
            // last vendor line read wins.
            info->cpu_type = line.find("Intel") != std::string::npos ? 2 : line.find("AMD") != std::string::npos ? 1 : 0;
        } else if (begins_with(line, "cpu MHz")) {
            // Skips the 7 characters of "cpu MHz" and then blanks and the colon, so "cpu MHz :
            // 2400.000" gives 2400 because strtol stops at the dot.
            const char* value = line.c_str() + 7;
            while (*value == ' ' || *value == '\t' || *value == ':')
                ++value;
            long speed = strtol(value, nullptr, 10);
            info->cpu_speeds[current] = speed < 0 ? 0 : speed > INT32_MAX ? INT32_MAX : static_cast<INT_S32>(speed);
        }
    });
}

void read_meminfo_text(const char* text, SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    INT_U32 total = 0, free_memory = 0, swap_total = 0, swap_free = 0;
    const struct { const char* key; INT_U32* value; } keys[] = {
        {"MemTotal:", &total}, {"MemFree:", &free_memory}, {"SwapTotal:", &swap_total}, {"SwapFree:", &swap_free}};
    for_each_line(text, [&keys](const std::string& line) {
        for (const auto& key : keys) {
            if (!begins_with(line, key.key))
                continue;
            const char* value = line.c_str() + strlen(key.key);
            while (*value == ' ' || *value == '\t')
                ++value;
            // A value that does not start with a digit ends this line's scan and leaves the key at
            // 0. Values are in kB and are divided by 1024, so "MemTotal: 16318480 kB" gives 15936.
            if (*value < '0' || *value > '9')
                return;
            *key.value = saturate_u32(strtoull(value, nullptr, 10) / 1024);
        }
    });
    info->physical_memory = total;
    // Virtual memory is physical plus swap, saturated at the 32-bit maximum.
    info->virtual_memory = add_saturated(total, swap_total);
    info->free_physical_memory = free_memory;
    info->free_virtual_memory = add_saturated(free_memory, swap_free);
}

void release_system_info(SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    // delete[] of nullptr does nothing, and resetting the pointers lets the destructor or a later
    // gather call this again without a double free.
    delete[] info->os_text;
    delete[] info->cpu_speeds;
    delete[] info->disk_free_space;
    info->os_text = nullptr;
    info->cpu_speeds = nullptr;
    info->disk_free_space = nullptr;
}

void gather_system_info(SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    // Gathering again frees the arrays of the previous gather first.
    release_system_info(info);

    info->os_code = 1;
    // 0x0101 only when getconf reports 64; any other answer, including 0 from a failed ask, gives
    // 0x0100.
    info->os_version = system_word_size() == 64 ? 0x0101 : 0x0100;
    struct utsname names;
    if (uname(&names) == 0) {
        std::string text = std::string(names.sysname) + " " + names.release;
        info->os_text = copy_text(text.c_str());
    }
    info->desktop_icons = 1;
    info->desktop_menu = 1;

    char host[256];
    if (gethostname(host, sizeof host) == 0) {
        // gethostname may leave a truncated name unterminated, so the last byte is forced to end
        // the string.
        host[255] = '\0';
        computer_name_from_host(host, info->computer_name);
    } else {
        info->computer_name[0] = '\0';
    }

    std::string text;
    // An unreadable cpuinfo is parsed as "", which gives one CPU.
    read_cpuinfo_text(read_text_file("/proc/cpuinfo", &text) ? text.c_str() : "", info);

    info->byte_order = 0;
    // Zeroed first, so a failed meminfo read leaves the memory figures at 0.
    info->physical_memory = info->virtual_memory = 0;
    info->free_physical_memory = info->free_virtual_memory = 0;
    if (read_text_file("/proc/meminfo", &text))
        read_meminfo_text(text.c_str(), info);

    info->system_folders = 1;
    INT_S16 drives = drive_count();
    if (drives < 0)
        drives = 0;
    // The drive folders without a FOLDER, whose construction resolves "$APP".
    std::vector<std::string> paths;
    for (INT_S16 drive = 0; drive < drives; ++drive) {
        // Drive 0 is the home folder, drive 1 is the root, and the rest come from drive_name. A
        // missing path becomes "", which the worker answers with 0.
        const char* path = drive == 0 ? get_home_folder() : drive == 1 ? "/" : drive_name(drive);
        paths.push_back(path != nullptr ? path : "");
    }
    std::vector<INT_U32> free_space = free_space_within(paths, DRIVE_QUERY_TIME_LIMIT);
    info->disk_count = drives;
    // At least one element, so the array exists even with no drives.
    info->disk_free_space = new INT_U32[drives > 0 ? drives : 1]();
    for (INT_S16 drive = 0; drive < drives; ++drive)
        info->disk_free_space[drive] = free_space[static_cast<size_t>(drive)];

    info->fullscreen = 1;
    info->windowed = 1;
    info->optional_window_borders = 1;
    info->window_positioning = 1;

    info->host_name[0] = '\0';
    info->ip_address[0] = '\0';
    {
        TCPIP sockets(1, 1, 1, 2048);
        const char* name = sockets.host_name();
        if (name[0] != '\0') {
            snprintf(info->host_name, sizeof info->host_name, "%.99s", name);
            char address[20];
            // The address is filled only when the host name is not empty and the lookup answers
            // within HOST_LOOKUP_TIME_LIMIT; otherwise it stays empty.
            if (resolve_host_within(name, address, sizeof address, HOST_LOOKUP_TIME_LIMIT))
                snprintf(info->ip_address, sizeof info->ip_address, "%.19s", address);
        }
    }

    info->hardware_keyboard = 1;
    info->mouse = 1;
    info->mouse_buttons = mouse_button_total;
    info->joystick = 1;
    INT_S32 joystick = open_joystick(1);
    info->joystick_1_connected = joystick >= 0 ? 1 : 0;
    // The joystick is only probed; its descriptor is closed at once.
    if (joystick >= 0)
        close(joystick);
    info->multiple_windows = 0;
    // Checks only that festival is present on the search path, without starting it.
    info->speaking_text = festival_on_search_path() ? 1 : 0;
    info->disable_logout = 0;
}
