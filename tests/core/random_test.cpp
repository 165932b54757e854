/*
 * Checks the library's random generator. A seed's bits from 1024 upward pick an MT19937 seed and
 * its low 10 bits pick a start word. Each draw then walks the state words downward and gives
 * 31-bit outputs, and once the words run out the generator reseeds from one of its own words.
 * Further tests check how draws map onto integer and double ranges, the global generator, and the
 * table and report files the tools write.
 */
#include "core/random.h"
#include "core/seams.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The published MT19937 outputs 1..624 for a seed (std::mt19937 is that generator).
std::vector<INT_U32> published(INT_U32 seed)
{
    // std::mt19937 is the reference; its first 624 outputs are what the state words must yield.
    std::mt19937 reference(seed);
    std::vector<INT_U32> out(624);
    for (INT_U32& value : out)
        value = static_cast<INT_U32>(reference());
    return out;
}

// Compares whole structures byte by byte, so any change of state, including a draw that should not
// have happened, shows up.
bool same_generator(const RANDOM_GENERATOR& a, const RANDOM_GENERATOR& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

TEST(RANDOM_GENERATOR_DRAWS, follow_the_published_outputs_from_the_seeded_word_down)
{
    // Seeded with s + k, the draws are the published outputs k+1, k, ..., 1 for s.
    struct CASE
    {
        INT_U32 seed_high;
        // seed_high is the seed with its low 10 bits cleared, and start is those bits, so 5120 +
        // 369 = 5489 starts at word 369.
        INT_U32 start;
    } cases[] = {{1024, 0}, {1024, 623}, {5120, 369}, {0xFFFFFC00u, 100}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.seed_high + c.start);
        std::vector<INT_U32> expected = published(c.seed_high);
        RANDOM_GENERATOR generator;
        random_seed(&generator, c.seed_high + c.start);
        for (INT_S32 k = static_cast<INT_S32>(c.start); k >= 0; --k)
            ASSERT_EQ(random_draw(&generator), expected[k] & 0x7FFFFFFFu) << "output " << k + 1;
        // Once word 0 has been drawn, the index sits at -1, the used-up mark.
        EXPECT_EQ(generator.index, -1);
    }
}

TEST(RANDOM_GENERATOR_DRAWS, a_used_up_state_is_renewed_from_its_word_397)
{
    RANDOM_GENERATOR generator;
    random_seed(&generator, 1024);
    EXPECT_EQ(random_draw(&generator), published(1024)[0] & 0x7FFFFFFFu);
    // The renewal seed is word 397 with its low 10 bits cleared. Drawing then restarts from word
    // 623, so after two draws the index is 621.
    INT_U32 renewed_high = generator.state[397] & 0xFFFFFC00u;
    std::vector<INT_U32> next = published(renewed_high);
    EXPECT_EQ(random_draw(&generator), next[623] & 0x7FFFFFFFu);
    EXPECT_EQ(random_draw(&generator), next[622] & 0x7FFFFFFFu);
    EXPECT_EQ(generator.seed_high, renewed_high);
    EXPECT_EQ(generator.index, 621);
}

TEST(RANDOM_GENERATOR_SEEDS, seed_words_and_positions)
{
    RANDOM_GENERATOR generator;
    random_seed(&generator, 5489);
    EXPECT_EQ(generator.index, 369);
    EXPECT_EQ(generator.seed_high, 5120u);
    // Start words past the state are lowered to the last one.
    random_seed(&generator, 1024 + 1000);
    EXPECT_EQ(generator.index, 623);

    // 1647 starts at word 623 of seed 1024. One draw leaves word 622, so the current seed reads
    // 1024 + 622 = 1646, and reseeding with that value repeats the next draw.
    random_seed(&generator, 1647);
    random_draw(&generator);
    EXPECT_EQ(random_current_seed(&generator), 1646u);
    INT_U32 second = random_draw(&generator);
    random_seed(&generator, 1646);
    EXPECT_EQ(random_draw(&generator), second);

    // Used up, the word is all ones and no longer a position.
    random_seed(&generator, 1024);
    random_draw(&generator);
    EXPECT_EQ(random_current_seed(&generator), 0xFFFFFFFFu);
}

time_t fixed_clock() { return 1000; }

TEST(RANDOM_GENERATOR_SEEDS, clock_seed_reads_the_wall_clock_seam)
{
    // The seam replaces the wall clock only for this seeding and is cleared right after, so later
    // tests read the real clock.
    marn_seams.wall_clock = fixed_clock;
    RANDOM_GENERATOR generator;
    random_seed_from_time(&generator);
    marn_seams.wall_clock = nullptr;
    EXPECT_EQ(generator.index, 0);
    // The whole clock value goes into the high part, 1000 << 10 = 1024000, and the start word is
    // 0.
    EXPECT_EQ(generator.seed_high, 1000u << 10);
}

TEST(RANDOM_GENERATOR_MAPPING, ranges_map_the_draw_as_documented)
{
    struct CASE
    {
        INT_S32 low, high;
    } cases[] = {{0, 10}, {-5, 5}, {100, 101}, {0, INT_MAX}, {INT_MIN, 0}, {-1000000, 2000000000}, {INT_MIN, INT_MAX}};
    RANDOM_GENERATOR generator;
    random_seed(&generator, 77777);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
        for (int i = 0; i < 200; ++i) {
            // A copy predicts the exact draw that random_int is about to take, so the expected
            // value matches draw for draw.
            RANDOM_GENERATOR copy = generator;
            INT_S64 r = random_draw(&copy);
            // The span is taken in 64 bits and scaled by a 31-bit draw, so the result stays below
            // high. For 0..10 with a draw of 2^30 it is 0 + (10 * 2^30 >> 31) = 5. The
            // INT_MIN..INT_MAX case needs the 64-bit span.
            INT_S64 expected = c.low + ((static_cast<INT_S64>(c.high) - c.low) * r >> 31);
            INT_S32 got = random_int(&generator, c.low, c.high);
            ASSERT_EQ(got, expected);
            ASSERT_TRUE(got >= c.low && got < c.high);
        }
    }

    RANDOM_GENERATOR copy = generator;
    INT_U32 r = random_draw(&copy);
    // The draw times 0xFFFFFFFE, shifted down by 32, gives a whole number k below 2^31. The double
    // form divides k by 2^31 - 1 and scales it by the maximum.
    double k = static_cast<double>((static_cast<INT_U64>(r) * 0xFFFFFFFEu) >> 32);
    EXPECT_DOUBLE_EQ(random_double(&generator, 3.5), 3.5 * k / 2147483647.0);
}

TEST(RANDOM_GENERATOR_MAPPING, empty_ranges_draw_nothing)
{
    RANDOM_GENERATOR generator;
    random_seed(&generator, 1647);
    // Empty or reversed ranges must return low and leave the generator unchanged byte for byte,
    // which the comparison after the loop checks.
    RANDOM_GENERATOR before = generator;
    EXPECT_EQ(random_int(&generator, 5, 5), 5);
    EXPECT_EQ(random_int(&generator, 7, -3), 7);
    struct AROUND
    {
        INT_S32 low, middle, high;
    } refused[] = {{5, 5, 5}, {5, 4, 10}, {5, 11, 10}, {10, 5, 0}};
    // random_int_around returns low without drawing when the window is empty or reversed, or when
    // the middle lies outside low..high.
    for (const AROUND& c : refused)
        EXPECT_EQ(random_int_around(&generator, c.low, c.middle, c.high), c.low);
    EXPECT_TRUE(same_generator(generator, before));

    RANDOM_GENERATOR global_before = random_global;
    // A count of zero or below gives 0 and never touches the global generator.
    EXPECT_EQ(random_below(0), 0);
    EXPECT_EQ(random_below(-4), 0);
    EXPECT_TRUE(same_generator(random_global, global_before));
}

TEST(RANDOM_GENERATOR_MAPPING, around_stays_in_its_window_and_favours_the_middle)
{
    RANDOM_GENERATOR generator;
    random_seed(&generator, 4242);
    int seen[11] = {};
    // Over 20000 draws in 0..10 with the middle at 0, values stay within 0..8 and grow rarer away
    // from the middle.
    for (int i = 0; i < 20000; ++i) {
        INT_S32 value = random_int_around(&generator, 0, 0, 10);
        ASSERT_TRUE(value >= 0 && value <= 8) << value;
        seen[value] += 1;
    }
    EXPECT_GT(seen[0], seen[4]);
    EXPECT_GT(seen[4], seen[8]);
    EXPECT_GT(seen[8], 0);

    // a + b of 0 returns the middle itself.
    random_seed(&generator, 4242);
    EXPECT_EQ(random_int_around(&generator, 3, 3, 4), 3);
    for (int i = 0; i < 2000; ++i) {
        INT_S32 value = random_int_around(&generator, -50, 0, 50);
        ASSERT_TRUE(value > -50 && value < 49) << value;
    }
}

TEST(RANDOM_GENERATOR_GLOBAL, global_operations_use_the_library_generator)
{
    RANDOM_GENERATOR mine;
    random_seed(&mine, 99999);
    // The global and the local generator are seeded alike, so every global call must equal its
    // local counterpart as the two advance in step.
    random_seed_global(99999);
    EXPECT_EQ(random_current_seed_global(), random_current_seed(&mine));
    EXPECT_EQ(random_range(10, 20), random_int(&mine, 10, 20));
    EXPECT_EQ(random_below(7), random_int(&mine, 0, 7));
    EXPECT_EQ(random_double_global(2.0), random_double(&mine, 2.0));
    EXPECT_EQ(random_int_around_global(0, 5, 10), random_int_around(&mine, 0, 5, 10));
    RANDOM_GENERATOR copy = mine;
    double k = static_cast<double>((static_cast<INT_U64>(random_draw(&copy)) * 0xFFFFFFFEu) >> 32);
    // random_double_range scales the same k over the width, here 3.0 - (-1.0) = 4.0, and adds the
    // low end.
    EXPECT_DOUBLE_EQ(random_double_range(-1.0, 3.0), -1.0 + 4.0 * k / 2147483647.0);
}

TEST(RANDOM_TOOLS, table_file_holds_every_entry_ten_to_a_line)
{
    TEMP_TREE tree;
    std::string path = tree.sub("random_table.h");
    // A table of 100 values, repeated twice and never shuffled, must list 0..99 twice in order.
    create_random_table(100, 2, 0, path.c_str());
    std::string text = tree.read_file("random_table.h");

    size_t banner_end = text.find("#ifdef RANDOM_CPP\n\n");
    ASSERT_NE(banner_end, std::string::npos);
    std::string banner = text.substr(0, banner_end);
    int lines = 0;
    // Each banner line must start with "// " and end with " //", and there must be 16 of them.
    for (size_t at = 0; at < banner.size(); ++lines) {
        size_t end = banner.find('\n', at);
        std::string line = banner.substr(at, end - at);
        EXPECT_EQ(line.rfind("// ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 3), " //") << line;
        at = end + 1;
    }
    EXPECT_EQ(lines, 16);
    EXPECT_NE(banner.find("random_table.h"), std::string::npos);
    EXPECT_NE(banner.find("Random lookup table"), std::string::npos);

    std::string body = "// table generated by create_random_table( 100 /*max_num*/, 2 /*repeats*/, 0 /*shuffles*/, " +
                       path + " /*file*/ );\nstatic INT_S32 random_max_value\t= 100;\n"
                              "static INT_S32 random_table_sz\t= 200;\nstatic INT_S32 random_table[]\t\t=\n{\n\t";
    for (int i = 0; i < 200; ++i) {
        char entry[16];
        // Each entry is three columns wide and followed by a comma, except the last, which gets a
        // space. Every tenth entry ends its line with a newline and a tab.
        snprintf(entry, sizeof entry, "%3d%c%s", i % 100, i < 199 ? ',' : ' ', (i + 1) % 10 == 0 ? "\n\t" : " ");
        body += entry;
    }
    body += "\n};\n\n#endif";
    EXPECT_EQ(text.substr(banner_end + strlen("#ifdef RANDOM_CPP\n\n")), body);
}

TEST(RANDOM_TOOLS, shuffled_table_keeps_its_entries)
{
    TEMP_TREE tree;
    // 7 values times 3 repeats, shuffled 500 times, must still hold 21 entries, with each value
    // exactly three times.
    create_random_table(7, 3, 500, tree.sub("t.h").c_str());
    std::string text = tree.read_file("t.h");
    size_t at = text.find("{\n\t");
    ASSERT_NE(at, std::string::npos);
    int counts[7] = {};
    int entries = 0;
    const char* p = text.c_str() + at + 3;
    int value = 0;
    int used = 0;
    // The first pattern reads an entry with its comma, and the second catches the last entry,
    // which has none. %n records how far to move on.
    while (sscanf(p, " %d ,%n", &value, &used) == 1 || sscanf(p, " %d%n", &value, &used) == 1) {
        ASSERT_TRUE(value >= 0 && value < 7);
        counts[value] += 1;
        entries += 1;
        p += used;
    }
    EXPECT_EQ(entries, 21);
    for (int count : counts)
        EXPECT_EQ(count, 3);
}

TEST(RANDOM_TOOLS, report_counts_the_draws)
{
    TEMP_TREE tree;
    std::string path = tree.sub("report.txt");
    // The report is appended, so the text already in the file stays ahead of it.
    tree.write_file("report.txt", "before\n");
    random_seed_global(12345);
    random_report(1, path.c_str());
    // With only one possible value, all 1966050 draws land on 0, so min, max and the average each
    // equal that count.
    EXPECT_EQ(tree.read_file("report.txt"),
              "before\n\nRandom report for 1 (1966050 numbers)\nMIN - 0 was retured 1966050 times\n"
              "MAX - 0 was retured 1966050 times\nAverage times each number retuned 1966050\nUnreturned values 0\n");

    random_report(3, path.c_str());
    std::string text = tree.read_file("report.txt");
    EXPECT_NE(text.find("Random report for 3 (1966050 numbers)\n"), std::string::npos);
    // With three values, the average is 1966050 / 3 = 655350, and none is left unreturned.
    EXPECT_NE(text.find("Average times each number retuned 655350\nUnreturned values 0\n"), std::string::npos);
}

} // namespace
