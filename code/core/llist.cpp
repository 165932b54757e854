/*
 * Keeps a doubly linked list of nodes, each owning a heap copy of a byte block, with a cursor
 * (current) that next and previous read from and then move along. add inserts before the cursor
 * when one is set, and at the tail otherwise. Removal and clear unlink nodes, drop a cursor that
 * pointed at a removed node, and pass each item to item_release, when set, before deleting the
 * node. PTRLLIST stores a pointer value as the block, so its lookup, walking and release deal in
 * that stored pointer rather than in the node's copy.
 */
#include "core/llist.h"

#include <cstring>
#include <new>

LLIST_NODE::LLIST_NODE(const void* block, INT_S16 length) : data(nullptr), next(nullptr), previous(nullptr)
{
    // new[0] still gives a distinct pointer, so a zero-length item keeps an
    // identity that remove() can find.
    data = new (std::nothrow) INT_U8[length > 0 ? length : 0];
    if (data && block && length > 0)
        memcpy(data, block, (size_t)length);
}

LLIST_NODE::~LLIST_NODE()
{
    delete[] data;
}

LLIST::LLIST() : count(0), head(nullptr), tail(nullptr), current(nullptr), item_release(nullptr)
{
}

LLIST::~LLIST()
{
    // Derived lists have cleared already; here only LLIST's own release runs.
    clear();
}

// Returns the cursor node's data and then moves the cursor to the following node, so after the
// tail the cursor is null and later calls return null; node_out receives the node whose data is
// returned.
void* LLIST::next(LLIST_NODE** node_out)
{
    if (!current)
        return nullptr;
    LLIST_NODE* node = current;
    if (node_out)
        *node_out = node;
    current = node->next;
    return node->data;
}

void* LLIST::previous(LLIST_NODE** node_out)
{
    if (!current)
        return nullptr;
    LLIST_NODE* node = current;
    if (node_out)
        *node_out = node;
    current = node->previous;
    return node->data;
}

bool LLIST::remove(void* data)
{
    for (LLIST_NODE* node = head; node; node = node->next)
    {
        if (node->data == data)
            return remove_node(node);
    }
    return false;
}

// Length 0 is accepted and stores an empty block; negative lengths are refused. Example: with A,
// B, C and the cursor on B, adding X gives A, X, B, C, and the next call to next still returns B.
bool LLIST::add(const void* data, INT_S16 length)
{
    if (length < 0 || (!data && length > 0))
        return false;
    LLIST_NODE* node = new (std::nothrow) LLIST_NODE(data, length);
    if (!node)
        return false;
    if (!node->data)
    {
        delete node;
        return false;
    }
    if (count == 0)
    {
        // An iterator left on an empty list is stale: forget it.
        head = tail = node;
        current = nullptr;
    }
    else if (current)
    {
        // Before the iterator, so a walk in progress never sees the new node.
        node->previous = current->previous;
        node->next = current;
        if (current->previous)
            current->previous->next = node;
        else
            head = node;
        current->previous = node;
    }
    else
    {
        node->previous = tail;
        tail->next = node;
        tail = node;
    }
    count++;
    return true;
}

void LLIST::release_item(LLIST_NODE* node)
{
    if (item_release && node)
        item_release(node->data, 0);
}

void LLIST::clear()
{
    LLIST_NODE* node = head;
    // Detach first so a release callback that looks at the list sees it empty.
    head = tail = current = nullptr;
    count = 0;
    while (node)
    {
        LLIST_NODE* following = node->next;
        release_item(node);
        delete node;
        node = following;
    }
}

// head and tail are moved past the node before its neighbours are relinked, so removing the only
// node leaves both null.
bool LLIST::remove_node(LLIST_NODE* node)
{
    if (!node)
        return false;
    if (node == head)
        head = node->next;
    else if (node->previous)
        node->previous->next = node->next;
    if (node == tail)
        tail = node->previous;
    else if (node->next)
        node->next->previous = node->previous;
    if (current == node)
        current = nullptr;
    count--;
    release_item(node);
    delete node;
    return true;
}

PTRLLIST::~PTRLLIST()
{
    clear();
}

// The block holds the bytes of a pointer; memcpy reads them back without relying on the block's
// alignment.
void* PTRLLIST::held_pointer(const LLIST_NODE* node)
{
    void* pointer = nullptr;
    if (node && node->data)
        memcpy(&pointer, node->data, sizeof pointer);
    return pointer;
}

void* PTRLLIST::next(LLIST_NODE** node_out)
{
    LLIST_NODE* node = nullptr;
    LLIST::next(&node);
    if (node_out && node)
        *node_out = node;
    return held_pointer(node);
}

void* PTRLLIST::previous(LLIST_NODE** node_out)
{
    LLIST_NODE* node = nullptr;
    LLIST::previous(&node);
    if (node_out && node)
        *node_out = node;
    return held_pointer(node);
}

bool PTRLLIST::remove(void* pointer)
{
    for (LLIST_NODE* node = head; node; node = node->next)
    {
        if (held_pointer(node) == pointer)
            return remove_node(node);
    }
    return false;
}

// Stores the bytes of the pointer value itself, so the node holds only the address and not what it
// points to.
bool PTRLLIST::add(void* pointer)
{
    return LLIST::add(&pointer, (INT_S16)sizeof pointer);
}

// Gives the callback the held pointer instead of the node's block, so the callback works on the
// pointed-to object.
void PTRLLIST::release_item(LLIST_NODE* node)
{
    if (item_release && node)
        item_release(held_pointer(node), 0);
}
