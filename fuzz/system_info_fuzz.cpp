// The system-information readers on fuzzed text: the same bytes (up to the
// first zero byte) as "/proc/cpuinfo", as "/proc/meminfo" and as a host name.
// Each must give a record within its bounds on any text.
#include "platform/linux/system_info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void cpuinfo(const std::string& text)
{
    SYSTEM_INFO info;
    read_cpuinfo_text(text.c_str(), &info);
    // One CPU at least, and each further one takes a line of 9 bytes or more
    // ("processor"): the speed array is bounded by the text's size.
    if (info.cpu_count < 1 || static_cast<size_t>(info.cpu_count) > text.size() / 9 + 1 ||
        info.cpu_speeds == nullptr || info.cpu_type > 2)
        abort();
    for (INT_S32 index = 0; index < info.cpu_count; ++index)
        if (info.cpu_speeds[index] < 0)
            abort();
}

void meminfo(const std::string& text)
{
    SYSTEM_INFO info;
    read_meminfo_text(text.c_str(), &info);
    // The sums saturate: never below the part they add to.
    if (info.virtual_memory < info.physical_memory || info.free_virtual_memory < info.free_physical_memory)
        abort();
}

void computer_name(const std::string& text)
{
    char name[256];
    memset(name, '?', sizeof name);
    computer_name_from_host(text.c_str(), name);
    const void* end = memchr(name, '\0', sizeof name);
    if (end == nullptr)
        abort();
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - name);
    if (text.compare(0, length, name) != 0 || strchr(name, '.') != nullptr)
        abort();
    // Cut only at the first point or at 255 characters.
    if (length < 255 && length < text.size() && text[length] != '.')
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first zero byte
    cpuinfo(text);
    meminfo(text);
    computer_name(text);
    return 0;
}
