#pragma once
// Doubly linked lists with the iterator kept inside the list object:
// LLIST holds copies of byte blocks, PTRLLIST holds pointers.
#include "core/types.h"

// Releases one item of a container; the containers always pass 0 as the user
// value. Without a callback a container only forgets its items.
typedef void (*ITEM_RELEASE_FUNCTION)(void* item, PTR_INT_CAST user_value);

struct LLIST_NODE
{
    // Copies length bytes of data; data stays null when the copy cannot be made
    // (length > 0).
    LLIST_NODE(const void* block, INT_S16 length);
    ~LLIST_NODE();
    LLIST_NODE(const LLIST_NODE&) = delete;
    LLIST_NODE& operator=(const LLIST_NODE&) = delete;

    INT_U8* data;         // owned copy of the block (length is not kept)
    LLIST_NODE* next;     // borrowed; null at the tail
    LLIST_NODE* previous; // borrowed; null at the head
};

class LLIST
{
public:
    LLIST();
    virtual ~LLIST();
    LLIST(const LLIST&) = delete;
    LLIST& operator=(const LLIST&) = delete;

    // Returns current's data (null when current is null), stores the node into
    // *node_out when given, and moves current on.
    virtual void* next(LLIST_NODE** node_out = nullptr);
    virtual void* previous(LLIST_NODE** node_out = nullptr);
    // Removes the first node whose data pointer (the node's copy, as returned by
    // next) equals data.
    virtual bool remove(void* data);
    // Copies length bytes into a new node: inserted before current when an
    // iteration is under way, else appended.
    virtual bool add(const void* data, INT_S16 length);
    virtual void release_item(LLIST_NODE* node);

    void clear();
    // Unlinks, releases and frees the node; current becomes null when it was
    // this node.
    bool remove_node(LLIST_NODE* node);

    INT_S32 count;
    LLIST_NODE* head;    // owned chain
    LLIST_NODE* tail;    // borrowed (last node of the chain)
    LLIST_NODE* current; // iterator: the node the next next/previous returns
    ITEM_RELEASE_FUNCTION item_release;
};

class PTRLLIST : public LLIST
{
public:
    PTRLLIST() = default;
    ~PTRLLIST() override;

    // The pointer held in the node current was at, or null.
    void* next(LLIST_NODE** node_out = nullptr) override;
    void* previous(LLIST_NODE** node_out = nullptr) override;
    // Removes the first node holding this pointer.
    bool remove(void* pointer) override;
    using LLIST::add;
    virtual bool add(void* pointer);
    // Passes the held pointer to item_release.
    void release_item(LLIST_NODE* node) override;

    // The pointer a node holds.
    static void* held_pointer(const LLIST_NODE* node);
};
