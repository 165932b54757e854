#pragma once
// The library's random numbers: an MT19937 state drawn from its top word down,
// whose whole position fits in one 32-bit word (see random_current_seed).
#include "core/types.h"

constexpr INT_S32 RANDOM_STATE_WORDS = 624;

struct RANDOM_GENERATOR
{
    INT_S32 index;      // state word the next draw uses; counts down; -1 = used up
    INT_U32 seed_high;  // the seed with its low 10 bits cleared; the state derives from it
    INT_U32 state[RANDOM_STATE_WORDS];
};

// The library-wide generator, seeded from the clock before the program starts.
extern RANDOM_GENERATOR random_global;

void random_seed(RANDOM_GENERATOR* generator, INT_U32 seed);
// Seeds with the seconds since 1970 shifted left by 10 bits.
void random_seed_from_time(RANDOM_GENERATOR* generator);
// One 31-bit number; every drawing operation goes through it.
INT_U32 random_draw(RANDOM_GENERATOR* generator);
// A number in [low, high); low, without a draw, when high <= low.
INT_S32 random_int(RANDOM_GENERATOR* generator, INT_S32 low, INT_S32 high);
// A number in [0, maximum).
FLOAT_64 random_double(RANDOM_GENERATOR* generator, FLOAT_64 maximum);
// A number near middle; low, without a draw, unless low < high and low <= middle <= high.
INT_S32 random_int_around(RANDOM_GENERATOR* generator, INT_S32 low, INT_S32 middle, INT_S32 high);
// index | seed_high: seeding with it returns the generator to this position.
INT_U32 random_current_seed(const RANDOM_GENERATOR* generator);

// The same operations on the library-wide generator.
void random_seed_global(INT_U32 seed);
INT_S32 random_range(INT_S32 low, INT_S32 high);
// 0 when n < 1, else a number in [0, n).
INT_S32 random_below(INT_S32 n);
FLOAT_64 random_double_global(FLOAT_64 maximum);
FLOAT_64 random_double_range(FLOAT_64 low, FLOAT_64 high);
INT_U32 random_current_seed_global();
INT_S32 random_int_around_global(INT_S32 low, INT_S32 middle, INT_S32 high);

// Developer tools. Writes a C header holding max_num x repeats shuffled entries.
void create_random_table(INT_S32 max_num, INT_S32 repeats, INT_S32 shuffles, const char* file);
// Appends a distribution report of random_below(n) to the file.
void random_report(INT_S32 n, const char* file);
