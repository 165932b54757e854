#include "core/random.h"
#include "core/seams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr INT_S32 TWIST_OFFSET = 397;
constexpr INT_S32 REPORT_DRAWS = 1966050;

void initialise_and_twist(RANDOM_GENERATOR* generator)
{
    INT_U32* state = generator->state;
    state[0] = generator->seed_high;
    for (INT_U32 i = 1; i < RANDOM_STATE_WORDS; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    for (INT_S32 k = 0; k < RANDOM_STATE_WORDS; ++k) {
        INT_U32 y = (state[k] & 0x80000000u) | (state[(k + 1) % RANDOM_STATE_WORDS] & 0x7FFFFFFFu);
        state[k] = state[(k + TWIST_OFFSET) % RANDOM_STATE_WORDS] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
}

// low + floor((high - low) x r / 2^31), as the upper 32 bits of (2 x d) x r. The
// span is taken in 64 bits so that spans beyond 2^31 - 1 stay inside [low, high).
INT_S32 map_to_range(INT_S32 low, INT_S32 high, INT_U32 r)
{
    INT_U64 d = static_cast<INT_U64>(static_cast<INT_S64>(high) - static_cast<INT_S64>(low));
    INT_U32 offset = static_cast<INT_U32>((2 * d * r) >> 32);
    return static_cast<INT_S32>(static_cast<INT_U32>(low) + offset);
}

// The random_int mapping of r onto [0, 2147483647).
INT_U32 draw_fraction_numerator(RANDOM_GENERATOR* generator)
{
    return static_cast<INT_U32>((static_cast<INT_U64>(random_draw(generator)) * 0xFFFFFFFEu) >> 32);
}

INT_S32 difference(INT_S32 high, INT_S32 low)
{
    return static_cast<INT_S32>(static_cast<INT_U32>(high) - static_cast<INT_U32>(low));
}

struct GLOBAL_SEEDING
{
    GLOBAL_SEEDING() { random_seed_from_time(&random_global); }
};

} // namespace

RANDOM_GENERATOR random_global;
static GLOBAL_SEEDING global_seeding;

void random_seed(RANDOM_GENERATOR* generator, INT_U32 seed)
{
    INT_U32 start = seed & 0x3FFu;
    generator->index = start > RANDOM_STATE_WORDS - 1 ? RANDOM_STATE_WORDS - 1 : static_cast<INT_S32>(start);
    generator->seed_high = seed & 0xFFFFFC00u;
    initialise_and_twist(generator);
}

void random_seed_from_time(RANDOM_GENERATOR* generator)
{
    time_t now = marn_seams.wall_clock ? marn_seams.wall_clock() : time(nullptr);
    random_seed(generator, static_cast<INT_U32>(now) << 10);
}

INT_U32 random_draw(RANDOM_GENERATOR* generator)
{
    // A used-up state is renewed from one of its own words rather than twisted
    // again, so that every position stays reachable from a single seed word.
    if (generator->index < 0)
        random_seed(generator, generator->state[TWIST_OFFSET] | 0x3FFu);
    INT_U32 y = generator->state[generator->index];
    generator->index -= 1;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
}

INT_S32 random_int(RANDOM_GENERATOR* generator, INT_S32 low, INT_S32 high)
{
    if (high <= low)
        return low;
    return map_to_range(low, high, random_draw(generator));
}

FLOAT_64 random_double(RANDOM_GENERATOR* generator, FLOAT_64 maximum)
{
    INT_U32 k = draw_fraction_numerator(generator);
    return maximum * k / 2147483647.0;
}

INT_S32 random_int_around(RANDOM_GENERATOR* generator, INT_S32 low, INT_S32 middle, INT_S32 high)
{
    if (!(low < high && low <= middle && middle <= high))
        return low;
    INT_S32 below = difference(middle, low);
    INT_S32 above = difference(high, middle);
    INT_S32 a = below >= 1 ? random_int(generator, 0, below) : 0;
    INT_S32 b = above >= 1 ? random_int(generator, 0, above) : 0;
    INT_S32 spread = static_cast<INT_S32>(static_cast<INT_U32>(a) + static_cast<INT_U32>(b));
    if (spread == 0)
        return middle;
    return static_cast<INT_S32>(static_cast<INT_U32>(difference(middle, a)) +
                                static_cast<INT_U32>(random_int(generator, 0, spread)));
}

INT_U32 random_current_seed(const RANDOM_GENERATOR* generator)
{
    return static_cast<INT_U32>(generator->index) | generator->seed_high;
}

void random_seed_global(INT_U32 seed) { random_seed(&random_global, seed); }

INT_S32 random_range(INT_S32 low, INT_S32 high) { return random_int(&random_global, low, high); }

INT_S32 random_below(INT_S32 n) { return n < 1 ? 0 : random_int(&random_global, 0, n); }

FLOAT_64 random_double_global(FLOAT_64 maximum) { return random_double(&random_global, maximum); }

FLOAT_64 random_double_range(FLOAT_64 low, FLOAT_64 high)
{
    INT_U32 k = draw_fraction_numerator(&random_global);
    return low + (high - low) * k / 2147483647.0;
}

INT_U32 random_current_seed_global() { return random_current_seed(&random_global); }

INT_S32 random_int_around_global(INT_S32 low, INT_S32 middle, INT_S32 high)
{
    return random_int_around(&random_global, low, middle, high);
}

void create_random_table(INT_S32 max_num, INT_S32 repeats, INT_S32 shuffles, const char* file)
{
    if (file == nullptr || max_num < 1 || repeats < 1)
        return;
    INT_S64 wanted = static_cast<INT_S64>(max_num) * repeats;
    if (wanted > 0x7FFFFFFF)
        return;
    INT_S32 size = static_cast<INT_S32>(wanted);
    INT_S32* table = static_cast<INT_S32*>(malloc(static_cast<size_t>(size) * sizeof(INT_S32)));
    if (table == nullptr)
        return;
    for (INT_S32 i = 0; i < size; ++i)
        table[i] = i % max_num;
    for (INT_S32 s = 0; s < shuffles; ++s) {
        // The product of two rand() calls wraps as a 32-bit number, as it always has.
        INT_S32 first = static_cast<INT_S32>(static_cast<INT_U32>(rand()) * static_cast<INT_U32>(rand()));
        INT_S32 second = static_cast<INT_S32>(static_cast<INT_U32>(rand()) * static_cast<INT_U32>(rand()));
        first = ((first % size) + size) % size;
        second = ((second % size) + size) % size;
        INT_S32 keep = table[first];
        table[first] = table[second];
        table[second] = keep;
    }

    FILE* out = fopen(file, "we");
    if (out == nullptr) {
        free(table);
        return;
    }
    char date[32] = "";
    time_t now = marn_seams.wall_clock ? marn_seams.wall_clock() : time(nullptr);
    struct tm parts;
    if (localtime_r(&now, &parts) != nullptr)
        strftime(date, sizeof date, "%d/%m/%Y", &parts);
    char date_line[64];
    snprintf(date_line, sizeof date_line, "Date:        %s", date);
    const char* banner[16] = {
        "",
        "Random lookup table",
        "",
        "File:        random_table.h",
        "Author:      create_random_table",
        date_line,
        "",
        "Description: Random lookup table",
        "",
        "This file is generated; only the random module includes it.",
        "Do not edit it by hand.",
        "",
        "Amendments",
        "Date        Who         Change",
        "",
        "",
    };
    fprintf(out, "// %-72s //\n", "------------------------------------------------------------------------");
    for (int i = 1; i < 15; ++i)
        fprintf(out, "// %-72s //\n", banner[i]);
    fprintf(out, "// %-72s //\n", "------------------------------------------------------------------------");
    fprintf(out, "#ifdef RANDOM_CPP\n\n");
    fprintf(out,
            "// table generated by create_random_table( %d /*max_num*/, %d /*repeats*/, %d /*shuffles*/, %s /*file*/ );\n",
            max_num, repeats, shuffles, file);
    fprintf(out, "static INT_S32 random_max_value\t= %d;\n", max_num);
    fprintf(out, "static INT_S32 random_table_sz\t= %d;\n", size);
    fprintf(out, "static INT_S32 random_table[]\t\t=\n{\n\t");
    int width = snprintf(nullptr, 0, "%d", max_num);
    for (INT_S32 i = 0; i < size; ++i)
        fprintf(out, "%*d%c%s", width, table[i], i + 1 < size ? ',' : ' ', (i + 1) % 10 == 0 ? "\n\t" : " ");
    fprintf(out, "\n};\n\n#endif");
    fclose(out);
    free(table);
}

void random_report(INT_S32 n, const char* file)
{
    if (n < 1 || file == nullptr)
        return;
    INT_S32* counts = static_cast<INT_S32*>(calloc(static_cast<size_t>(n), sizeof(INT_S32)));
    if (counts == nullptr)
        return;
    for (INT_S32 i = 0; i < REPORT_DRAWS; ++i)
        counts[random_below(n)] += 1;

    INT_S32 unreturned = 0;
    INT_S32 min_number = 0, min_count = REPORT_DRAWS;
    INT_S32 max_number = 0, max_count = 0;
    INT_S64 sum = 0;
    for (INT_S32 i = 0; i < n; ++i) {
        if (counts[i] == 0) {
            unreturned += 1;
            continue;
        }
        if (counts[i] < min_count) {
            min_count = counts[i];
            min_number = i;
        }
        if (counts[i] >= max_count) {
            max_count = counts[i];
            max_number = i;
        }
        sum += counts[i];
    }
    free(counts);

    FILE* out = fopen(file, "a+e");
    if (out == nullptr)
        return;
    fprintf(out,
            "\nRandom report for %d (%d numbers)\nMIN - %d was retured %d times\nMAX - %d was retured %d times\n"
            "Average times each number retuned %d\nUnreturned values %d\n",
            n, REPORT_DRAWS, min_number, min_count, max_number, max_count, static_cast<int>(sum / n), unreturned);
    fclose(out);
}
