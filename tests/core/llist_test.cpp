#include "core/llist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<void*> released;

void record_release(void* item, PTR_INT_CAST user_value)
{
    EXPECT_EQ(0u, user_value);
    released.push_back(item);
}

// Walks a PTRLLIST of C texts from the head and joins them.
std::string walk(PTRLLIST& list)
{
    std::string seen;
    list.current = list.head;
    while (const char* item = (const char*)list.next())
        seen += item;
    return seen;
}

std::string walk_back(PTRLLIST& list)
{
    std::string seen;
    list.current = list.tail;
    while (const char* item = (const char*)list.previous())
        seen += item;
    return seen;
}

struct LlistTest : ::testing::Test
{
    void SetUp() override { released.clear(); }
    char a[2] = "A", b[2] = "B", c[2] = "C", x[2] = "X";
};
} // namespace

TEST_F(LlistTest, AddAppendsOrInsertsBeforeTheIterator)
{
    PTRLLIST list;
    // A stale iterator on an empty list must not be followed.
    list.current = (LLIST_NODE*)&list;
    ASSERT_TRUE(list.add(a));
    EXPECT_EQ(list.head, list.tail);
    EXPECT_EQ(nullptr, list.current);
    EXPECT_EQ(1, list.count);
    ASSERT_TRUE(list.add(b));
    ASSERT_TRUE(list.add(c));
    EXPECT_EQ("ABC", walk(list));

    // With the walk at B, the new node goes between A and B and the walk goes on
    // with B.
    list.current = list.head;
    EXPECT_EQ(a, list.next());
    ASSERT_TRUE(list.add(x));
    std::string rest;
    while (const char* item = (const char*)list.next())
        rest += item;
    EXPECT_EQ("BC", rest);
    EXPECT_EQ("AXBC", walk(list));
    EXPECT_EQ("CBXA", walk_back(list));
    EXPECT_EQ(4, list.count);

    // Inserting before the head makes a new head.
    list.current = list.head;
    ASSERT_TRUE(list.add(c));
    EXPECT_EQ("CAXBC", walk(list));
    EXPECT_EQ(nullptr, list.head->previous);
}

TEST_F(LlistTest, RemovingDuringAWalk)
{
    PTRLLIST list;
    for (char* item : {a, b, c, x})
        ASSERT_TRUE(list.add(item));

    // The iterator has already moved past the node just returned, so removing
    // that node leaves the walk going.
    std::string seen;
    list.current = list.head;
    while (char* item = (char*)list.next())
    {
        seen += item;
        if (item == b)
        {
            EXPECT_TRUE(list.remove(item));
        }
    }
    EXPECT_EQ("ABCX", seen);
    EXPECT_EQ("ACX", walk(list));

    // Removing the node the iterator stands on ends the walk instead of leaving
    // it on a freed node.
    seen.clear();
    list.current = list.head;
    while (char* item = (char*)list.next())
    {
        seen += item;
        if (item == a)
        {
            EXPECT_TRUE(list.remove(c));
        }
    }
    EXPECT_EQ("A", seen);
    EXPECT_EQ(nullptr, list.current);

    // A walk that empties the list node by node.
    seen.clear();
    list.current = list.head;
    LLIST_NODE* node = nullptr;
    while (char* item = (char*)list.next(&node))
    {
        seen += item;
        EXPECT_TRUE(list.remove_node(node));
    }
    EXPECT_EQ("AX", seen);
    EXPECT_EQ(0, list.count);
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
}

TEST_F(LlistTest, RemoveUnlinksHeadMiddleAndTail)
{
    struct CASE
    {
        int removed;
        const char* forward;
        const char* backward;
    } cases[] = {{0, "BC", "CB"}, {1, "AC", "CA"}, {2, "AB", "BA"}};
    for (const CASE& cs : cases)
    {
        PTRLLIST list;
        char* items[] = {a, b, c};
        for (char* item : items)
            ASSERT_TRUE(list.add(item));
        EXPECT_TRUE(list.remove(items[cs.removed]));
        EXPECT_FALSE(list.remove(items[cs.removed]));
        EXPECT_EQ(cs.forward, walk(list)) << cs.removed;
        EXPECT_EQ(cs.backward, walk_back(list)) << cs.removed;
        EXPECT_EQ(2, list.count);
    }
}

TEST_F(LlistTest, PointerListHoldsWholePointers)
{
    PTRLLIST list;
    void* wide = (void*)(PTR_INT_CAST)0x7FEDCBA987654321ull;
    ASSERT_TRUE(list.add(wide));
    EXPECT_EQ(sizeof(void*), sizeof(PTR_INT_CAST));
    list.current = list.head;
    EXPECT_EQ(wide, list.next());
    EXPECT_TRUE(list.remove(wide));
}

TEST_F(LlistTest, NullPointerStopsAWalk)
{
    PTRLLIST list;
    ASSERT_TRUE(list.add(a));
    ASSERT_TRUE(list.add(nullptr));
    ASSERT_TRUE(list.add(c));
    EXPECT_EQ("A", walk(list));
    EXPECT_EQ(3, list.count);
}

TEST_F(LlistTest, ReleaseCallbacksGetTheHeldItem)
{
    {
        PTRLLIST list;
        list.item_release = record_release;
        for (char* item : {a, b, c})
            ASSERT_TRUE(list.add(item));
        EXPECT_TRUE(list.remove(b));
        EXPECT_EQ(std::vector<void*>{b}, released);
    }
    // The destructor releases the rest through the pointer list's own release.
    EXPECT_EQ((std::vector<void*>{b, a, c}), released);

    released.clear();
    {
        LLIST list;
        list.item_release = record_release;
        INT_U32 value = 0x11223344;
        ASSERT_TRUE(list.add(&value, sizeof value));
        list.current = list.head;
        void* copy = list.next();
        EXPECT_NE((void*)&value, copy) << "the list keeps its own copy";
        EXPECT_EQ(0x11223344u, *(INT_U32*)copy);
        EXPECT_FALSE(list.remove(&value)) << "remove wants the copy, not the caller's block";
        list.clear();
        EXPECT_EQ(std::vector<void*>{copy}, released);
        EXPECT_EQ(0, list.count);
        EXPECT_EQ(nullptr, list.head);
    }
}

TEST_F(LlistTest, ByteListEdgeCases)
{
    LLIST list;
    EXPECT_FALSE(list.add("abc", -1));
    EXPECT_FALSE(list.add(nullptr, 4));
    EXPECT_EQ(0, list.count);
    ASSERT_TRUE(list.add(nullptr, 0));
    ASSERT_TRUE(list.add("hello", 6));
    list.current = list.head;
    void* empty_item = list.next();
    EXPECT_NE(nullptr, empty_item) << "a zero-length item still has an identity";
    EXPECT_STREQ("hello", (const char*)list.next());
    EXPECT_EQ(nullptr, list.next());
    EXPECT_TRUE(list.remove(empty_item));
    EXPECT_FALSE(list.remove_node(nullptr));
    EXPECT_EQ(1, list.count);
}

namespace
{
// An object that unlinks itself from its owner's list when deleted, as widgets
// do with their parent's child list.
struct SELF_UNLINKING
{
    PTRLLIST* owner;
    ~SELF_UNLINKING() { owner->remove(this); }
};

void delete_self_unlinking(void* item, PTR_INT_CAST)
{
    delete (SELF_UNLINKING*)item;
}
} // namespace

TEST_F(LlistTest, ItemsThatUnlinkThemselvesWhileReleased)
{
    // Under the address sanitizer a node freed twice fails the test.
    PTRLLIST list;
    list.item_release = delete_self_unlinking;
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(list.add(new SELF_UNLINKING{&list}));
    list.current = list.head;
    void* first = list.next();
    EXPECT_TRUE(list.remove(first));
    EXPECT_EQ(2, list.count);
    list.clear();
    EXPECT_EQ(0, list.count);
    ASSERT_TRUE(list.add(new SELF_UNLINKING{&list}));
    // The last one is released by the destructor.
}
