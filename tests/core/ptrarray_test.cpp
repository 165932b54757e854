/*
 * Checks PTRARRAY, a growable array of untyped pointers with a count, a capacity and an optional
 * item_deleter that receives each pointer the array gives up. The cases cover growth, ordered and
 * unordered removal, empty versus clear, set_size, and sort with find_sorted through a caller's
 * comparator and user value. A file-wide `deleted` list logs every release, so a test can compare
 * it with what the array should have given up.
 */
#include "core/ptrarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Shared by every test in the file. SetUp empties it, and loops that build several arrays empty it
// again for each case.
std::vector<void*> deleted;

// These arrays never set a user value, so the deleter must receive 0. Items are logged in the
// order they are released.
void record_delete(void* item, PTR_INT_CAST user_value)
{
    EXPECT_EQ(0u, user_value);
    deleted.push_back(item);
}

// Shows each item as its first character, or '-' for a null slot, so an array of a, b, c reads
// "abc".
std::string letters(const PTRARRAY& array)
{
    std::string seen;
    for (INT_S32 i = 0; i < array.count; i++)
        seen += array.items[i] ? *(const char*)array.items[i] : '-';
    return seen;
}

// Orders C texts; the user value points at a call counter, which also checks
// that a full pointer travels through.
INT_S16 compare_texts(void* a, void* b, PTR_INT_CAST user_value)
{
    ++*(int*)user_value;
    return (INT_S16)strcmp((const char*)a, (const char*)b);
}

struct PtrarrayTest : ::testing::Test
{
    void SetUp() override { deleted.clear(); }
    char a[2] = "a", b[2] = "b", c[2] = "c", d[2] = "d";
};
} // namespace

TEST_F(PtrarrayTest, GrowsLinearlyByItsStep)
{
    // Each case lists the capacity after each add that grows the array. With step 4 and initial 9,
    // the first add allocates 9 slots, the tenth add grows to 13 and the fourteenth to 17. In the
    // last case, an initial 5000 and a step 2000 both come out as 1024.
    struct CASE
    {
        INT_S16 step;
        INT_S32 initial;
        std::vector<INT_S32> capacities; // after each of the first adds that grow
    } cases[] = {
        {10, 0, {10, 20, 30}},
        {4, 9, {9, 13, 17}},
        {0, 0, {1, 2, 3}},      // a step of 0 still grows
        {2000, 5000, {1024, 2048}},
    };
    for (const CASE& cs : cases)
    {
        PTRARRAY array(cs.step, cs.initial);
        // No storage exists until the first add.
        EXPECT_EQ(nullptr, array.items);
        std::vector<INT_S32> seen;
        while (seen.size() < cs.capacities.size())
        {
            INT_S32 before = array.capacity;
            ASSERT_TRUE(array.add(a));
            if (array.capacity != before)
                seen.push_back(array.capacity);
        }
        EXPECT_EQ(cs.capacities, seen) << "step " << cs.step << " initial " << cs.initial;
        // Slots past the count must be null after growth.
        for (INT_S32 i = array.count; i < array.capacity; i++)
            EXPECT_EQ(nullptr, array.items[i]);
    }
}

TEST_F(PtrarrayTest, RemovingKeepsOrUnordersAsAsked)
{
    // Removing index 0 of "abcd" shows the two modes: ordered removal shifts the rest down to
    // "bcd", and unordered removal moves the last item into the hole, giving "dbc". An index
    // outside 0..count-1 returns false, leaves the items alone and calls no deleter.
    struct CASE
    {
        bool ordered;
        INT_S32 index;
        bool result;
        const char* after;
    } cases[] = {
        {true, 0, true, "bcd"},   {false, 0, true, "dbc"},  {true, 3, true, "abc"},  {false, 3, true, "abc"},
        {true, 4, false, "abcd"}, {false, -1, false, "abcd"}, {true, -1, false, "abcd"},
    };
    for (const CASE& cs : cases)
    {
        deleted.clear();
        PTRARRAY array;
        array.item_deleter = record_delete;
        for (char* item : {a, b, c, d})
            ASSERT_TRUE(array.add(item));
        bool result = cs.ordered ? array.remove_at(cs.index) : array.remove_at_unordered(cs.index);
        EXPECT_EQ(cs.result, result) << cs.ordered << " " << cs.index;
        EXPECT_EQ(cs.after, letters(array)) << cs.ordered << " " << cs.index;
        // A successful removal passes exactly the removed item to the deleter, once.
        EXPECT_EQ(cs.result ? 1u : 0u, deleted.size());
        // The deleter is detached before the array leaves scope, so nothing the array does at its
        // end adds to `deleted`.
        array.item_deleter = nullptr;
    }
}

TEST_F(PtrarrayTest, ClearAndEmptyReleaseThroughTheDeleterOnly)
{
    PTRARRAY plain;
    for (char* item : {a, b})
        ASSERT_TRUE(plain.add(item));
    // empty only resets the count. The 10 slots a default array allocates on its first add stay
    // allocated.
    plain.empty();
    EXPECT_EQ(0, plain.count);
    EXPECT_EQ(10, plain.capacity) << "empty keeps the slots";
    EXPECT_TRUE(deleted.empty());

    PTRARRAY owning;
    owning.item_deleter = record_delete;
    for (char* item : {a, b, c})
        ASSERT_TRUE(owning.add(item));
    // clear hands every item to the deleter in index order, then frees the storage, so the array
    // is as new and can be added to again.
    owning.clear();
    EXPECT_EQ((std::vector<void*>{a, b, c}), deleted);
    EXPECT_EQ(nullptr, owning.items);
    EXPECT_EQ(0, owning.capacity);
    EXPECT_EQ(0, owning.count);
    ASSERT_TRUE(owning.add(d));
    EXPECT_EQ("d", letters(owning));
}

TEST_F(PtrarrayTest, SetSize)
{
    PTRARRAY array;
    // set_size rounds the capacity up to a multiple of the step (5 becomes 10 with the default
    // step of 10). It writes the fill into every slot up to the capacity, not just up to the
    // count.
    ASSERT_TRUE(array.set_size(5, c));
    EXPECT_EQ(10, array.capacity);
    EXPECT_EQ(5, array.count);
    for (INT_S32 i = 0; i < 10; i++)
        EXPECT_EQ(c, array.items[i]) << i;

    // A size no larger than the current count is accepted but leaves the count and the items as
    // they are.
    EXPECT_TRUE(array.set_size(3, d));
    EXPECT_EQ(5, array.count) << "a size within the slots changes nothing";
    EXPECT_EQ(c, array.items[4]);

    // 25 rounds up to 30, and the items below the old count of 5 keep their values.
    ASSERT_TRUE(array.set_size(25, d));
    EXPECT_EQ(30, array.capacity);
    EXPECT_EQ(25, array.count);
    EXPECT_EQ(c, array.items[4]);
    EXPECT_EQ(d, array.items[5]) << "slots past the old count take the new fill";
    EXPECT_EQ(d, array.items[10]);
    EXPECT_EQ(d, array.items[29]);

    EXPECT_FALSE(array.set_size(-1, d));
    EXPECT_EQ(25, array.count);

    // With step 0 nothing is rounded, so the capacity equals the requested size.
    PTRARRAY no_step(0, 0);
    ASSERT_TRUE(no_step.set_size(3, a));
    EXPECT_EQ(3, no_step.capacity);
    EXPECT_EQ(3, no_step.count);
}

TEST_F(PtrarrayTest, SetSizeAfterRemovalsFillsTheEmptiedSlots)
{
    // Slots emptied by remove_at or empty keep their old pointers; growing
    // must not bring those items back, or clear releases them twice.
    struct CASE
    {
        const char* what;
        void (*shrink)(PTRARRAY&);
    } cases[] = {
        {"remove_at", [](PTRARRAY& array) { array.remove_at(2); }},
        {"empty", [](PTRARRAY& array) { array.empty(); }},
    };
    for (const CASE& cs : cases)
    {
        SCOPED_TRACE(cs.what);
        deleted.clear();
        // Step 2 leaves three adds at capacity 4. In the remove_at case c is dropped and kept is
        // 2; in the empty case kept is 0. Growing to 6 with a null fill must overwrite every slot
        // from kept upward, so clear releases a and b once each, or nothing at all.
        PTRARRAY array(2, 0);
        array.item_deleter = record_delete;
        for (char* item : {a, b, c})
            ASSERT_TRUE(array.add(item));
        ASSERT_EQ(4, array.capacity);
        cs.shrink(array);
        const INT_S32 kept = array.count;
        ASSERT_TRUE(array.set_size(6, nullptr));
        EXPECT_EQ(6, array.count);
        for (INT_S32 i = kept; i < array.capacity; i++)
            EXPECT_EQ(nullptr, array.items[i]) << i;
        deleted.clear();
        array.clear();
        // Null fills also reach the deleter, so they are dropped before the checks that no pointer
        // repeats and that exactly the kept items were released.
        std::vector<void*> released;
        for (void* item : deleted)
            if (item)
                released.push_back(item);
        std::sort(released.begin(), released.end());
        EXPECT_EQ(released.end(), std::adjacent_find(released.begin(), released.end())) << "an item released twice";
        EXPECT_EQ((size_t)kept, released.size());
    }
}

TEST_F(PtrarrayTest, SortAndFindSorted)
{
    PTRARRAY array;
    int calls = 0;
    // The address of the local counter travels as the integer user value.
    PTR_INT_CAST counter = (PTR_INT_CAST)&calls;
    EXPECT_EQ(-1, array.find_sorted(a, compare_texts, counter)) << "empty array";

    char e[] = "e", f[] = "f", g[] = "g";
    for (char* item : {f, c, a, g, d, b, e})
        ASSERT_TRUE(array.add(item));
    array.sort(compare_texts, counter);
    EXPECT_EQ("abcdefg", letters(array));
    EXPECT_GT(calls, 0);

    struct CASE
    {
        const char* key;
        INT_S32 index;
    } cases[] = {{"a", 0}, {"d", 3}, {"g", 6}, {"0", -1}, {"cc", -1}, {"z", -1}};
    // Misses before the first item ("0"), between items ("cc") and past the last ("z") all give
    // -1. Hits give the sorted index.
    for (const CASE& cs : cases)
        EXPECT_EQ(cs.index, array.find_sorted((void*)cs.key, compare_texts, counter)) << cs.key;

    PTRARRAY single;
    ASSERT_TRUE(single.add(b));
    single.sort(compare_texts, counter);
    EXPECT_EQ(0, single.find_sorted((void*)"b", compare_texts, counter));
}

namespace
{
// Orders by the pointer values themselves; any key, null included, is valid.
INT_S16 compare_addresses(void* a, void* b, PTR_INT_CAST)
{
    // Compares the addresses instead of subtracting them, so the result fits INT_S16 for any pair.
    return (INT_S16)((PTR_INT_CAST)a < (PTR_INT_CAST)b ? -1 : ((PTR_INT_CAST)a > (PTR_INT_CAST)b ? 1 : 0));
}
} // namespace

TEST_F(PtrarrayTest, NullKeysAndItemsAreValid)
{
    PTRARRAY array;
    ASSERT_TRUE(array.add(b));
    ASSERT_TRUE(array.add(nullptr));
    // By address, a null item sorts first, and find_sorted then finds both null and b.
    array.sort(compare_addresses, 0);
    EXPECT_EQ(nullptr, array.items[0]);
    EXPECT_EQ(0, array.find_sorted(nullptr, compare_addresses, 0));
    EXPECT_EQ(1, array.find_sorted(b, compare_addresses, 0));
}
