#include "core/ptrarray.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// qsort and bsearch take no context: the caller's compare function and user
// value travel through these, which makes sort and search non-re-entrant.
PTRARRAY_COMPARE_FUNCTION active_compare = nullptr;
PTR_INT_CAST active_user_value = 0;

int compare_slots(const void* a, const void* b)
{
    return (INT_S16)active_compare(*(void* const*)a, *(void* const*)b, active_user_value);
}

int compare_key_slot(void* key, void* const* slot)
{
    return (INT_S16)active_compare(key, *slot, active_user_value);
}

INT_S32 clamp_setting(INT_S32 value)
{
    return value < 0 ? 0 : (value > 1024 ? 1024 : value);
}
} // namespace

PTRARRAY::PTRARRAY(INT_S16 grow_step_arg, INT_S32 initial_size_arg)
    : items(nullptr), capacity(0), count(0), grow_step((INT_S16)clamp_setting(grow_step_arg)),
      initial_size(clamp_setting(initial_size_arg)), item_deleter(nullptr)
{
    clear();
}

PTRARRAY::~PTRARRAY()
{
    clear();
}

INT_S32 PTRARRAY::step() const
{
    // A step of 0 would never grow (add would write past the slots and
    // set_size would never reach its target).
    return grow_step > 0 ? grow_step : 1;
}

bool PTRARRAY::add(void* item)
{
    if (count == capacity)
    {
        INT_S64 wanted = items ? (INT_S64)capacity + step()
                               : (INT_S64)(initial_size > step() ? initial_size : step()) + capacity;
        if (wanted > INT_MAX / (INT_S64)sizeof(void*))
            return false;
        void** grown = (void**)realloc(items, (size_t)wanted * sizeof(void*));
        if (!grown)
            return false;
        for (INT_S64 i = capacity; i < wanted; i++)
            grown[i] = nullptr;
        items = grown;
        capacity = (INT_S32)wanted;
    }
    items[count++] = item;
    return true;
}

bool PTRARRAY::remove_at(INT_S32 index)
{
    if (index < 0 || index >= count)
        return false;
    release_item(index);
    // The release may have changed the array (an item removing itself).
    if (index >= count)
        return true;
    memmove(&items[index], &items[index + 1], (size_t)(count - index - 1) * sizeof(void*));
    count--;
    return true;
}

bool PTRARRAY::remove_at_unordered(INT_S32 index)
{
    if (index < 0 || index >= count)
        return false;
    release_item(index);
    if (index >= count)
        return true;
    items[index] = items[count - 1];
    count--;
    return true;
}

void PTRARRAY::clear()
{
    empty();
    free(items);
    items = nullptr;
    capacity = 0;
    count = 0;
}

void PTRARRAY::empty()
{
    if (item_deleter)
    {
        for (INT_S32 i = 0; i < count; i++)
            release_item(i);
    }
    count = 0;
}

bool PTRARRAY::set_size(INT_S32 size, void* fill)
{
    if (size < 0)
        return false;
    INT_S64 target = initial_size > grow_step ? initial_size : grow_step;
    if (target < size)
        target += ((size - target) + step() - 1) / step() * step();
    if (capacity >= target)
        return true;
    if (target > INT_MAX / (INT_S64)sizeof(void*))
        return false;
    void** grown = (void**)realloc(items, (size_t)target * sizeof(void*));
    if (!grown)
        return false;
    // Slots past count may still hold items already released by remove_at or
    // empty: they are filled too, or the new count would hand them out again.
    for (INT_S64 i = count; i < target; i++)
        grown[i] = fill;
    items = grown;
    capacity = (INT_S32)target;
    count = size;
    return true;
}

void PTRARRAY::sort(PTRARRAY_COMPARE_FUNCTION compare, PTR_INT_CAST user_value)
{
    if (!compare || count < 2)
        return;
    active_compare = compare;
    active_user_value = user_value;
    qsort(items, (size_t)count, sizeof(void*), compare_slots);
}

INT_S32 PTRARRAY::find_sorted(void* key, PTRARRAY_COMPARE_FUNCTION compare, PTR_INT_CAST user_value) const
{
    if (!compare || count < 1)
        return -1;
    active_compare = compare;
    active_user_value = user_value;
    // The C library's bsearch refuses a null key, which is a valid item here.
    INT_S32 low = 0;
    INT_S32 high = count - 1;
    while (low <= high)
    {
        INT_S32 middle = low + (high - low) / 2;
        int order = compare_key_slot(key, &items[middle]);
        if (order == 0)
            return middle;
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

void PTRARRAY::release_item(INT_S32 index)
{
    if (item_deleter && index >= 0 && index < count)
        item_deleter(items[index], 0);
}
