// Figures for the containers and strings: sorted look-ups against a linear
// scan, sorting, and string building with and without reserve.
#include "bench_support.h"
#include "core/marn_string.h"
#include "core/ptrarray.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The items are integers stored in pointers; they are compared as numbers, giving -1, 0 or 1, and
// the third argument is ignored.
INT_S16 compare_numbers(void* a, void* b, PTR_INT_CAST)
{
    PTR_INT_CAST x = (PTR_INT_CAST)a, y = (PTR_INT_CAST)b;
    return (INT_S16)(x < y ? -1 : (x > y ? 1 : 0));
}

volatile INT_S64 sink;
} // namespace

int main()
{
    // Each value is i × 2654435761 in 32-bit arithmetic, reduced mod 1000003 and then raised by 1,
    // so insertion order is scrambled and no item is a null pointer.
    const INT_S32 items = 20000;
    PTRARRAY array;
    for (INT_S32 i = 0; i < items; i++)
        if (!array.add((void*)(PTR_INT_CAST)(((INT_U32)i * 2654435761u) % 1000003u + 1)))
            return 1;
    double sort_ms = milliseconds([&] { array.sort(compare_numbers, 0); });

    INT_S64 found = 0;
    double sorted_ms = milliseconds([&] {
        for (INT_S32 i = 0; i < items; i++)
            found += array.find_sorted(array.items[i], compare_numbers, 0) >= 0;
    });
    // Only every tenth item is sought, 2000 look-ups, each scanning from the start to the first
    // equal item; the per-look-up figure divides by items / 10 to match.
    double linear_ms = milliseconds([&] {
        for (INT_S32 i = 0; i < items; i += 10)
            for (INT_S32 j = 0; j < array.count; j++)
                if (array.items[j] == array.items[i])
                {
                    found++;
                    break;
                }
    });
    sink = found;
    printf("PTRARRAY %d items: sort %.2f ms; find_sorted %.1f ns per look-up; linear scan %.1f ns per look-up\n",
           items, sort_ms, sorted_ms * 1e6 / items, linear_ms * 1e6 / (items / 10));

    const INT_S32 appends = 20000;
    double plain_ms = milliseconds([&] {
        MARN_STRING s;
        for (INT_S32 i = 0; i < appends; i++)
            s.append("word ");
        sink = s.capacity;
    });
    double reserved_ms = milliseconds([&] {
        MARN_STRING s;
        // Reserves room for 20,000 five-byte appends plus one byte; if that fails the lambda
        // returns and only the failed reserve is timed.
        if (!s.reserve(appends * 5 + 1))
            return;
        for (INT_S32 i = 0; i < appends; i++)
            s.append("word ");
        sink = s.capacity;
    });
    printf("MARN_STRING %d appends: %.2f ms without reserve, %.2f ms after reserve\n", appends, plain_ms, reserved_ms);
    return 0;
}
