#pragma once
// PTRARRAY: a growable array of pointers that grows by a fixed step, with
// sorting and binary search.
#include "core/types.h"
#include "core/llist.h"

// Negative, 0 or positive as a orders before, with or after b.
typedef INT_S16 (*PTRARRAY_COMPARE_FUNCTION)(void* a, void* b, PTR_INT_CAST user_value);

class PTRARRAY
{
public:
    // Both arguments are clamped to 0..1024.
    PTRARRAY(INT_S16 grow_step = 10, INT_S32 initial_size = 0);
    virtual ~PTRARRAY();
    PTRARRAY(const PTRARRAY&) = delete;
    PTRARRAY& operator=(const PTRARRAY&) = delete;

    [[nodiscard]] bool add(void* item);
    bool remove_at(INT_S32 index);
    bool remove_at_unordered(INT_S32 index);
    // Releases every item (with a deleter) and frees the slots.
    void clear();
    // Releases every item (with a deleter) and keeps the slots.
    void empty();
    // Grows the slots to hold size items, filling every slot from count up with
    // fill; a size within the slots changes nothing.
    bool set_size(INT_S32 size, void* fill);
    // Not re-entrant: a compare function must not sort or search an array.
    void sort(PTRARRAY_COMPARE_FUNCTION compare, PTR_INT_CAST user_value);
    INT_S32 find_sorted(void* key, PTRARRAY_COMPARE_FUNCTION compare, PTR_INT_CAST user_value) const;

    virtual void release_item(INT_S32 index);

    void** items;       // owned slots (C allocator); the items per item_deleter
    INT_S32 capacity;
    INT_S32 count;
    INT_S16 grow_step;
    INT_S32 initial_size;
    ITEM_RELEASE_FUNCTION item_deleter;

private:
    INT_S32 step() const;
};
