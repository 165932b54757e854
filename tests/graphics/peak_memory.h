#pragma once
// Runs a piece of work in a forked child and reports how far the child's
// address space grew at its peak. The kernel starts a child's peak afresh at
// the fork, and large blocks (pixel arrays, libjpeg's buffers, glyph bitmaps)
// are mapped whole when allocated, touched or not, so the growth of the peak
// shows a huge allocation even when it succeeded and was freed again. This
// holds under the sanitizers too, whose own reservations are made at start-up.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "child_run.h"
#include "core/seams.h"

// Peak growth and the work's answer, as the child reported them.
struct PEAK_RUN
{
    int status = -1;                // the child's exit status (1000 + signal when killed)
    bool result = false;            // what the work answered
    long long growth_bytes = -1;    // peak address space during the work minus the size before it
};

// A "Vm...:" field of /proc/self/status in bytes; -1 when missing.
inline long long vm_status_bytes(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long long kilobytes = -1;
    const size_t length = strlen(field);
    while (fgets(line, sizeof line, status) != nullptr)
        if (strncmp(line, field, length) == 0 && line[length] == ':')
        {
            kilobytes = strtoll(line + length + 1, nullptr, 10);
            break;
        }
    fclose(status);
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

inline PEAK_RUN run_measuring_peak(const std::function<bool()>& work)
{
    static long long before = -1;
    static bool answer = false;
    const CHILD_RUN run = run_in_child(
        [&work]() {
            // A fatal error ends the child with a status instead of waiting
            // for a click on its message box.
            marn_seams.message_box = [](const char*, const char*) {};
            marn_seams.fatal_exit = nullptr;
            before = vm_status_bytes("VmSize");
            answer = work();
            return 0;
        },
        "",
        []() {
            const long long peak = vm_status_bytes("VmPeak");
            return std::to_string(answer ? 1 : 0) + " " +
                   std::to_string(before < 0 || peak < 0 ? -1 : peak - before);
        });
    PEAK_RUN out;
    out.status = run.status;
    int result = 0;
    if (sscanf(run.trace.c_str(), "%d %lld", &result, &out.growth_bytes) == 2)
        out.result = result != 0;
    return out;
}

// Growth below this is the work's ordinary buffers; the damaged files claim
// hundreds of megabytes.
constexpr long long SMALL_GROWTH_BYTES = 32LL << 20;
