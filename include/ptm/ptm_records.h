#pragma once
// Owned texts and owned record arrays shared by the page tool manager records.
// A record array is a new[] block of records that move with take_from, so
// growing or shrinking it moves every record into a new block (left as it was
// when that block cannot be had); an empty array is null.
#include <cstddef>
#include <new>

#include "core/data_device.h"
#include "core/types.h"
#include "ptm/ptm_stream.h"

// A new[] copy of the text, or null for null (or when it cannot be had).
char* ptm_copy_text(const char* text);
// Replaces the owned *field with a copy of text (null: none); an equal text
// changes nothing.
void ptm_replace_text(char** field, const char* text);

// Destroys the records and makes n default ones (none for n <= 0). False for a
// negative n or when the block cannot be had; the count is then 0.
template <class RECORD> bool ptm_set_record_count(RECORD*& records, INT_S32& count, INT_S32 n)
{
    delete[] records;
    records = nullptr;
    count = 0;
    if (n <= 0)
        return n == 0;
    records = new (std::nothrow) RECORD[static_cast<size_t>(n)];
    if (records == nullptr)
        return false;
    count = n;
    return true;
}

// Appends a default record; the new last record, or null (nothing changed).
template <class RECORD> RECORD* ptm_append_record(RECORD*& records, INT_S32& count)
{
    RECORD* grown = new (std::nothrow) RECORD[static_cast<size_t>(count) + 1];
    if (grown == nullptr)
        return nullptr;
    for (INT_S32 i = 0; i < count; ++i)
        grown[i].take_from(&records[i]);
    delete[] records;
    records = grown;
    ++count;
    return &records[count - 1];
}

// Destroys the record at index. False for an index outside 0 .. count - 1 or
// when the smaller block cannot be had (nothing changed).
template <class RECORD> bool ptm_remove_record(RECORD*& records, INT_S32& count, INT_S32 index)
{
    if (index < 0 || index >= count)
        return false;
    RECORD* shrunk = nullptr;
    if (count > 1) {
        shrunk = new (std::nothrow) RECORD[static_cast<size_t>(count) - 1];
        if (shrunk == nullptr)
            return false;
        for (INT_S32 i = 0, j = 0; i < count; ++i)
            if (i != index)
                shrunk[j++].take_from(&records[i]);
    }
    delete[] records;
    records = shrunk;
    --count;
    return true;
}

// A stored u32 count, then set_count(n) to make that many default records and
// read_one(i) for each index. The count is bounded by the bytes left at
// min_bytes a record before anything is made; any failure sets the failure
// flag and leaves the records read so far.
template <class SET_COUNT, class READ_ONE>
bool ptm_read_counted(DATA_DEVICE* device, INT_U32 min_bytes, SET_COUNT set_count, READ_ONE read_one)
{
    INT_U32 stored = 0;
    if (!ptm_read_u32(device, &stored) || !ptm_count_fits(device, stored, min_bytes))
        return false;
    if (!set_count(static_cast<INT_S32>(stored))) {
        device->failure = 1;
        return false;
    }
    for (INT_U32 i = 0; i < stored; ++i)
        if (!read_one(static_cast<INT_S32>(i))) {
            device->failure = 1;
            return false;
        }
    return true;
}

// ptm_read_counted into a record array (the old records destroyed), each
// record read by read_one(record).
template <class RECORD, class READ_ONE>
bool ptm_read_records(DATA_DEVICE* device, RECORD*& records, INT_S32& count, INT_U32 min_bytes, READ_ONE read_one)
{
    return ptm_read_counted(
        device, min_bytes, [&](INT_S32 n) { return ptm_set_record_count(records, count, n); },
        [&](INT_S32 i) { return read_one(records[i]); });
}

// Element access for record arrays and for arrays of owned record pointers.
template <class RECORD> RECORD& ptm_record_at(RECORD* records, INT_S32 i) { return records[i]; }
template <class RECORD> RECORD& ptm_record_at(RECORD** records, INT_S32 i) { return *records[i]; }

// The records (of a record array or a pointer array) after their stored u32
// count; a failed write sets the failure flag.
template <class ARRAY> bool ptm_write_records(DATA_DEVICE* device, ARRAY records, INT_S32 count)
{
    if (!ptm_write_u32(device, static_cast<INT_U32>(count))) {
        device->failure = 1;
        return false;
    }
    for (INT_S32 i = 0; i < count; ++i)
        if (!ptm_record_at(records, i).put_to_data_device(device)) {
            device->failure = 1;
            return false;
        }
    return true;
}
