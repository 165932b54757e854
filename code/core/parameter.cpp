/*
 * Holds one typed value with a minimum and maximum, all three stored in PARAMETER_CELL unions that
 * are read according to the type code. Getters convert the stored cell to an int, unsigned,
 * double, pointer or text. Setters convert the incoming number into the cell's own type, and each
 * then clamps value between minimum and maximum. Text-type cells own array-allocated strings that
 * release_texts frees, so every change of type first frees those texts or zeroes the bits. The
 * stored form is one type byte, then value, minimum and maximum in that order, with float and
 * pointer bytes reversed when the device swaps.
 */
#include "core/marn_string.h"
#include "core/parameter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>

namespace {

// Smallest allocation for a text cell, used both for formatted numbers and for the empty text from
// clear_slot.
constexpr INT_U32 TEXT_CELL_SIZE = 50;

// Float to integer conversions that C leaves undefined out of range: NaN gives
// 0 and everything else saturates at the limits of T; narrower stored widths
// keep the low bits of the result.
template <typename T>
T truncate_to(FLOAT_64 number)
{
    // Comparisons with NaN are all false, so without this check NaN would reach the cast below,
    // which is undefined for it.
    if (std::isnan(number))
        return 0;
    // Example: truncate_to<INT_S16>(40000.0) gives 32767 and truncate_to<INT_S16>(-1e9) gives
    // -32768.
    if (number >= static_cast<FLOAT_64>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (number <= static_cast<FLOAT_64>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(number);
}

// A new array-allocated text of at least TEXT_CELL_SIZE bytes holding the
// formatted number; the size follows the text, so no number is ever cut.
template <typename... ARGS>
char* format_text(const char* format, ARGS... args)
{
    // With a null buffer and zero size, snprintf only returns the length it would write, without
    // the terminator. For "%d" and -12345 that is 6, so size becomes 7 and is then raised to 50.
    int needed = snprintf(nullptr, 0, format, args...);
    if (needed < 0)
        return nullptr;
    INT_U32 size = static_cast<INT_U32>(needed) + 1;
    if (size < TEXT_CELL_SIZE)
        size = TEXT_CELL_SIZE;
    // On allocation failure this returns null and the cell holds a null text, which the getters
    // read as 0 and to_text as empty.
    char* text = new (std::nothrow) char[size];
    if (text != nullptr)
        snprintf(text, size, format, args...);
    return text;
}

// The from-text readers. Each answers false when the text holds no number
// (the cell then keeps its contents), as the scanf forms do.
bool read_long(const char* text, long* out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    errno = 0;
    long number = strtol(text, &end, 10);
    // Leading spaces are skipped and trailing characters ignored: "12abc" reads 12, while "abc"
    // consumes nothing and answers false.
    if (end == text)
        return false;
    *out = number;
    return true;
}

bool read_unsigned_long(const char* text, unsigned long* out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    // strtoul accepts a leading minus and negates, so "-1" reads as ULONG_MAX, which becomes
    // 0xFFFFFFFF once a caller narrows it to INT_U32.
    unsigned long number = strtoul(text, &end, 10);
    if (end == text)
        return false;
    *out = number;
    return true;
}

bool read_double(const char* text, FLOAT_64* out)
{
    if (text == nullptr)
        return false;
    char* end = nullptr;
    FLOAT_64 number = strtod(text, &end);
    if (end == text)
        return false;
    *out = number;
    return true;
}

// Minimum is applied before maximum, so with minimum 10 and maximum 5 a value of 3 ends at 5. A
// NaN float fails both comparisons and stays NaN.
template <typename T>
void clamp_cell(T& value, T minimum, T maximum)
{
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
}

// The stored form of floating numbers: the host bytes, all reversed when the
// device swaps.
bool write_reversible(DATA_DEVICE* device, const void* bytes, INT_S32 size)
{
    // Eight bytes fits the largest size passed here (FLOAT_64 and the widened pointer); size must
    // not exceed 8.
    INT_U8 copy[8];
    memcpy(copy, bytes, static_cast<size_t>(size));
    // Reverses the whole run, so the four bytes of a FLOAT_32 go out in the order 3, 2, 1, 0.
    if (device->swap)
        for (INT_S32 i = 0; i < size / 2; ++i) {
            INT_U8 keep = copy[i];
            copy[i] = copy[size - 1 - i];
            copy[size - 1 - i] = keep;
        }
    // A write that returns 0 counts as failure, and the outcome is left in device->failure for the
    // caller as well.
    device->failure = device->write(copy, size) == 0;
    return !device->failure;
}

bool read_reversible(DATA_DEVICE* device, void* bytes, INT_S32 size)
{
    INT_U8 copy[8] = {};
    device->failure = device->read(copy, size) == 0;
    if (device->failure)
        return false;
    // The destination is only written after a complete read, so a failed read leaves it unchanged.
    if (device->swap)
        for (INT_S32 i = 0; i < size / 2; ++i) {
            INT_U8 keep = copy[i];
            copy[i] = copy[size - 1 - i];
            copy[size - 1 - i] = keep;
        }
    memcpy(bytes, copy, static_cast<size_t>(size));
    return true;
}

// Reads exactly count bytes; devices may deliver them in pieces.
bool read_all(DATA_DEVICE* device, char* out, INT_U32 count)
{
    INT_U32 done = 0;
    while (done < count) {
        INT_U32 want = count - done;
        // Each request is capped at 2^30 so it fits the INT_S32 count that read takes.
        if (want > 0x40000000u)
            want = 0x40000000u;
        INT_S32 got = device->read(out + done, static_cast<INT_S32>(want));
        // End of data or an error stops the loop, leaving the bytes already read in out.
        if (got <= 0)
            return false;
        done += static_cast<INT_U32>(got);
    }
    return true;
}

} // namespace

// All bits are zeroed first. set_int then clamps value into the range 0..0, so a fresh parameter
// keeps forcing value to 0 until a range is set.
PARAMETER::PARAMETER() : type(INT_S32_TYPE)
{
    value.bits = 0;
    minimum.bits = 0;
    maximum.bits = 0;
    set_int(&value, 0);
}

PARAMETER::PARAMETER(const char* text) : type(STRING_TYPE)
{
    // The bounds start null; delete[], the getters and to_text all accept a null text.
    value.text = copy_text(text);
    minimum.text = nullptr;
    maximum.text = nullptr;
}

PARAMETER::~PARAMETER() { release_texts(); }

void PARAMETER::release_texts()
{
    // Only text types hold pointers. For numeric types the union bits are numbers and must not be
    // deleted.
    if (type != STRING_TYPE)
        return;
    for (PARAMETER_CELL* cell : {&value, &minimum, &maximum}) {
        delete[] cell->text;
        cell->text = nullptr;
    }
}

// Narrow types widen by sign or zero. An INT_U32 above 2^31-1 wraps: 3000000000 gives -1294967296.
// Floats saturate, and text reads 0 when it holds no number.
INT_S32 PARAMETER::get_int(const PARAMETER_CELL* cell) const
{
    switch (type) {
    case INT_S8_TYPE: return cell->s8;
    case INT_U8_TYPE: return cell->u8;
    case INT_S16_TYPE: return cell->s16;
    case INT_U16_TYPE: return cell->u16;
    case INT_S32_TYPE: return cell->s32;
    case INT_U32_TYPE: return static_cast<INT_S32>(cell->u32);
    case FLOAT_32_TYPE: return truncate_to<INT_S32>(cell->f32);
    case FLOAT_64_TYPE: return truncate_to<INT_S32>(cell->f64);
    case STRING_TYPE: {
        long number = 0;
        return read_long(cell->text, &number) ? static_cast<INT_S32>(number) : 0;
    }
    case POINTER_TYPE: return static_cast<INT_S32>(reinterpret_cast<PTR_INT_CAST>(cell->pointer));
    default: return 0;
    }
}

// Floats saturate at 64 bits before narrowing, so 3e9 yields 3000000000 and -1.0 yields
// 0xFFFFFFFF. Other types reuse get_int's bits, so an INT_S8 of -1 yields 4294967295.
INT_U32 PARAMETER::get_unsigned(const PARAMETER_CELL* cell) const
{
    switch (type) {
    case FLOAT_32_TYPE: return static_cast<INT_U32>(truncate_to<INT_S64>(cell->f32));
    case FLOAT_64_TYPE: return static_cast<INT_U32>(truncate_to<INT_S64>(cell->f64));
    case STRING_TYPE: {
        unsigned long number = 0;
        return read_unsigned_long(cell->text, &number) ? static_cast<INT_U32>(number) : 0;
    }
    default: return static_cast<INT_U32>(get_int(cell));
    }
}

FLOAT_64 PARAMETER::get_double(const PARAMETER_CELL* cell) const
{
    switch (type) {
    case INT_S8_TYPE: return cell->s8;
    case INT_U8_TYPE: return cell->u8;
    case INT_S16_TYPE: return cell->s16;
    case INT_U16_TYPE: return cell->u16;
    case INT_S32_TYPE: return cell->s32;
    case INT_U32_TYPE: return cell->u32;
    case FLOAT_32_TYPE: return cell->f32;
    case FLOAT_64_TYPE: return cell->f64;
    case STRING_TYPE: {
        FLOAT_64 number = 0;
        return read_double(cell->text, &number) ? number : 0;
    }
    case POINTER_TYPE:
        // The pointer passes through intptr_t, so an address with its top bit set reads as a
        // negative number.
        return static_cast<FLOAT_64>(static_cast<intptr_t>(reinterpret_cast<PTR_INT_CAST>(cell->pointer)));
    default: return 0;
    }
}

void* PARAMETER::get_pointer(const PARAMETER_CELL* cell) const
{
    if (type == POINTER_TYPE)
        return cell->pointer;
    if (type == STRING_TYPE) {
        void* pointer = nullptr;
        // Parses the "%p" form that set_pointer writes for text types. Any other type goes through
        // get_int and so carries only 32 bits.
        if (cell->text == nullptr || sscanf(cell->text, "%p", &pointer) != 1)
            return nullptr;
        return pointer;
    }
    return reinterpret_cast<void*>(static_cast<intptr_t>(get_int(cell)));
}

void PARAMETER::to_text(const PARAMETER_CELL* cell, char* buffer, INT_U32 size) const
{
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = '\0';
    switch (type) {
    // The value is widened to short so it matches the %hd conversion.
    case INT_S8_TYPE: snprintf(buffer, size, "%hd", static_cast<short>(cell->s8)); break;
    case INT_U8_TYPE: snprintf(buffer, size, "%hu", static_cast<unsigned short>(cell->u8)); break;
    case INT_S16_TYPE: snprintf(buffer, size, "%hd", cell->s16); break;
    case INT_U16_TYPE: snprintf(buffer, size, "%hu", cell->u16); break;
    case INT_S32_TYPE: snprintf(buffer, size, "%d", cell->s32); break;
    case INT_U32_TYPE: snprintf(buffer, size, "%u", cell->u32); break;
    case FLOAT_32_TYPE: snprintf(buffer, size, "%.2f", static_cast<double>(cell->f32)); break;
    case FLOAT_64_TYPE: snprintf(buffer, size, "%.2lf", cell->f64); break;
    case STRING_TYPE:
        if (cell->text != nullptr)
            strncpy(buffer, cell->text, size);
        // strncpy does not terminate when the text fills size, so a long text is cut to size-1
        // characters here.
        buffer[size - 1] = '\0';
        break;
    case POINTER_TYPE: snprintf(buffer, size, "%p", cell->pointer); break;
    default: break;
    }
}

// The signed and unsigned forms of a width share one member and keep the low bits: 300 into INT_U8
// stores 44, and -1 into INT_U16 stores 65535. clamp only ever bounds value, so setting minimum or
// maximum also pulls value into the new range.
void PARAMETER::set_int(PARAMETER_CELL* cell, INT_S32 number)
{
    switch (type) {
    case INT_S8_TYPE:
    case INT_U8_TYPE: cell->u8 = static_cast<INT_U8>(number); break;
    case INT_S16_TYPE:
    case INT_U16_TYPE: cell->u16 = static_cast<INT_U16>(number); break;
    case INT_S32_TYPE:
    case INT_U32_TYPE: cell->s32 = number; break;
    case FLOAT_32_TYPE: cell->f32 = static_cast<FLOAT_32>(number); break;
    case FLOAT_64_TYPE: cell->f64 = number; break;
    case STRING_TYPE:
        delete[] cell->text;
        cell->text = format_text("%d", number);
        break;
    case POINTER_TYPE: cell->pointer = reinterpret_cast<void*>(static_cast<intptr_t>(number)); break;
    default: break;
    }
    clamp();
}

void PARAMETER::set_unsigned(PARAMETER_CELL* cell, INT_U32 number)
{
    switch (type) {
    case FLOAT_32_TYPE: cell->f32 = static_cast<FLOAT_32>(number); break;
    case FLOAT_64_TYPE: cell->f64 = number; break;
    case STRING_TYPE:
        delete[] cell->text;
        cell->text = format_text("%u", number);
        break;
    case POINTER_TYPE: cell->pointer = reinterpret_cast<void*>(static_cast<PTR_INT_CAST>(number)); break;
    // For integer types set_int writes the same bits, so 4294967295 stored as INT_U32 arrives as
    // -1 and is kept as 0xFFFFFFFF. The return avoids a second clamp.
    default: set_int(cell, static_cast<INT_S32>(number)); return;
    }
    clamp();
}

void PARAMETER::set_double(PARAMETER_CELL* cell, FLOAT_64 number)
{
    switch (type) {
    case INT_S8_TYPE:
    // The value saturates at a wider type and then keeps its low byte: 300.7 becomes 300, stored
    // as 44. For INT_S16, 70000.0 stores 32767.
    case INT_U8_TYPE: cell->u8 = static_cast<INT_U8>(truncate_to<INT_S16>(number)); break;
    case INT_S16_TYPE: cell->s16 = truncate_to<INT_S16>(number); break;
    case INT_U16_TYPE: cell->u16 = static_cast<INT_U16>(truncate_to<INT_S32>(number)); break;
    case INT_S32_TYPE: cell->s32 = truncate_to<INT_S32>(number); break;
    // Going through 64 bits keeps 3e9 exact, and -1.0 stores 0xFFFFFFFF.
    case INT_U32_TYPE: cell->u32 = static_cast<INT_U32>(truncate_to<INT_S64>(number)); break;
    case FLOAT_32_TYPE: cell->f32 = static_cast<FLOAT_32>(number); break;
    case FLOAT_64_TYPE: cell->f64 = number; break;
    case STRING_TYPE:
        delete[] cell->text;
        cell->text = format_text("%.2lf", number);
        break;
    case POINTER_TYPE:
        cell->pointer = reinterpret_cast<void*>(static_cast<intptr_t>(truncate_to<INT_S32>(number)));
        break;
    default: break;
    }
    clamp();
}

void PARAMETER::set_pointer(PARAMETER_CELL* cell, void* pointer)
{
    switch (type) {
    case POINTER_TYPE: cell->pointer = pointer; break;
    case STRING_TYPE:
        delete[] cell->text;
        cell->text = format_text("%p", pointer);
        break;
    case INT_U32_TYPE:
        // Only INT_U32 takes the unsigned path. Every other type keeps the pointer's low 32 bits
        // through set_int.
        set_unsigned(cell, static_cast<INT_U32>(reinterpret_cast<PTR_INT_CAST>(pointer)));
        return;
    default: set_int(cell, static_cast<INT_S32>(reinterpret_cast<PTR_INT_CAST>(pointer))); return;
    }
    clamp();
}

void PARAMETER::set_from_text(PARAMETER_CELL* cell, const char* text)
{
    long number = 0;
    unsigned long unsigned_number = 0;
    FLOAT_64 floating = 0;
    switch (type) {
    case INT_S8_TYPE:
        if (read_long(text, &number))
            cell->u8 = static_cast<INT_U8>(static_cast<INT_S16>(number));
        break;
    case INT_U8_TYPE:
        if (read_unsigned_long(text, &unsigned_number))
            cell->u8 = static_cast<INT_U8>(static_cast<INT_U16>(unsigned_number));
        break;
    case INT_S16_TYPE:
        if (read_long(text, &number))
            cell->s16 = static_cast<INT_S16>(number);
        break;
    case INT_U16_TYPE:
        if (read_unsigned_long(text, &unsigned_number))
            cell->u16 = static_cast<INT_U16>(unsigned_number);
        break;
    case INT_S32_TYPE:
        if (read_long(text, &number))
            cell->s32 = static_cast<INT_S32>(number);
        break;
    case INT_U32_TYPE:
        if (read_unsigned_long(text, &unsigned_number))
            cell->u32 = static_cast<INT_U32>(unsigned_number);
        break;
    case FLOAT_32_TYPE:
        if (read_double(text, &floating))
            cell->f32 = static_cast<FLOAT_32>(floating);
        break;
    case FLOAT_64_TYPE:
        if (read_double(text, &floating))
            cell->f64 = floating;
        break;
    case STRING_TYPE:
        delete[] cell->text;
        cell->text = copy_text(text);
        break;
    case POINTER_TYPE: cell->pointer = const_cast<char*>(text); break;
    default: break;
    }
    // When parsing fails the cell keeps its contents, but clamp still runs on value.
    clamp();
}

// Text cells become the text "0". Numeric codes up to POINTER_TYPE are zeroed, and higher codes
// leave the cell as it is.
void PARAMETER::zero_slot(PARAMETER_CELL* cell)
{
    if (type == STRING_TYPE) {
        delete[] cell->text;
        cell->text = format_text("%d", 0);
    } else if (type <= POINTER_TYPE) {
        cell->bits = 0;
    }
}

void PARAMETER::clear_slot(PARAMETER_CELL* cell)
{
    if (type == STRING_TYPE) {
        delete[] cell->text;
        // Requires the old text to be valid or null, which set_type ensures. Allocation failure
        // leaves a null text.
        cell->text = new (std::nothrow) char[TEXT_CELL_SIZE];
        if (cell->text != nullptr)
            cell->text[0] = '\0';
    } else {
        cell->bits = 0;
    }
}

void PARAMETER::set_type(INT_U32 code)
{
    // Cells of a numeric type hold bits, not texts: forget them before a
    // text type takes over the cells.
    if (type == STRING_TYPE)
        release_texts();
    else if (code == STRING_TYPE)
        value.bits = minimum.bits = maximum.bits = 0;
    // Both branches above leave every cell null or zero, so clear_slot's delete[] never meets
    // numeric bits. The new type is set before the slots are refilled because zero_slot and
    // clear_slot read it.
    type = code;
    if (type == STRING_TYPE) {
        clear_slot(&minimum);
        clear_slot(&maximum);
        clear_slot(&value);
    } else if (type <= POINTER_TYPE) {
        zero_slot(&minimum);
        zero_slot(&maximum);
        zero_slot(&value);
    }
}

INT_U32 PARAMETER::text_length() const
{
    // Only value's text is measured; the bounds are ignored.
    if (type != STRING_TYPE || value.text == nullptr)
        return 0;
    return static_cast<INT_U32>(strlen(value.text));
}

void PARAMETER::clamp()
{
    switch (type) {
    case INT_S8_TYPE: clamp_cell(value.s8, minimum.s8, maximum.s8); break;
    case INT_U8_TYPE: clamp_cell(value.u8, minimum.u8, maximum.u8); break;
    case INT_S16_TYPE: clamp_cell(value.s16, minimum.s16, maximum.s16); break;
    case INT_U16_TYPE: clamp_cell(value.u16, minimum.u16, maximum.u16); break;
    case INT_S32_TYPE: clamp_cell(value.s32, minimum.s32, maximum.s32); break;
    case INT_U32_TYPE: clamp_cell(value.u32, minimum.u32, maximum.u32); break;
    case FLOAT_32_TYPE: clamp_cell(value.f32, minimum.f32, maximum.f32); break;
    case FLOAT_64_TYPE: clamp_cell(value.f64, minimum.f64, maximum.f64); break;
    // Text and pointer values are not bounded.
    default: break;
    }
}

bool PARAMETER::put_cell(DATA_DEVICE* device, const PARAMETER_CELL* cell)
{
    switch (type) {
    case INT_S8_TYPE:
    case INT_U8_TYPE:
        // One raw byte. The 16 and 32-bit widths rely on the device's own write_u16 and write_u32.
        device->failure = device->write(&cell->u8, 1) == 0;
        return !device->failure;
    case INT_S16_TYPE:
    case INT_U16_TYPE: return device->write_u16(cell->u16);
    case INT_S32_TYPE:
    case INT_U32_TYPE: return device->write_u32(cell->u32);
    case FLOAT_32_TYPE: return write_reversible(device, &cell->f32, 4);
    case FLOAT_64_TYPE: return write_reversible(device, &cell->f64, 8);
    // A text is stored as a 32-bit length followed by its bytes, with no terminator. A null text
    // and an empty text are both stored as length 0.
    case STRING_TYPE: {
        size_t length = cell->text != nullptr ? strlen(cell->text) : 0;
        if (length > 0xFFFFFFFFu)
            return false;
        if (!device->write_u32(static_cast<INT_U32>(length)))
            return false;
        if (length == 0)
            return true;
        device->failure = device->write(cell->text, static_cast<INT_S32>(length)) == 0;
        return !device->failure;
    }
    case POINTER_TYPE: {
        // Widened to 64 bits so the stored form has the same width whatever the host pointer size.
        INT_S64 whole = static_cast<INT_S64>(reinterpret_cast<intptr_t>(cell->pointer));
        return write_reversible(device, &whole, 8);
    }
    // Unknown type codes write nothing and still succeed.
    default: return true;
    }
}

bool PARAMETER::get_cell(DATA_DEVICE* device, PARAMETER_CELL* cell)
{
    switch (type) {
    case INT_S8_TYPE:
    case INT_U8_TYPE:
        // get_cell overwrites cell->text without freeing it, so the caller must have released any
        // old text first.
        device->failure = device->read(&cell->u8, 1) == 0;
        return !device->failure;
    case INT_S16_TYPE:
    case INT_U16_TYPE: return device->read_u16(&cell->u16);
    case INT_S32_TYPE:
    case INT_U32_TYPE: return device->read_u32(&cell->u32);
    case FLOAT_32_TYPE: return read_reversible(device, &cell->f32, 4);
    case FLOAT_64_TYPE: return read_reversible(device, &cell->f64, 8);
    case STRING_TYPE: {
        INT_U32 length = 0;
        if (!device->read_u32(&length))
            return false;
        // With length 0 the cell keeps its current text, which is null after get_from_data_device
        // zeroes the cells.
        if (length == 0)
            return true;
        // Grow with the bytes that actually arrive, so a damaged length never
        // asks for gigabytes up front.
        INT_U32 have = 0;
        char* text = nullptr;
        while (have < length) {
            // Example with length 150000: steps of 65536, 65536 and 18928 give buffers of 65537,
            // 131073 and 150001 bytes. The extra byte each time is room for the terminator.
            INT_U32 step = length - have < 65536u ? length - have : 65536u;
            char* bigger = new (std::nothrow) char[static_cast<size_t>(have) + step + 1];
            if (bigger == nullptr) {
                delete[] text;
                return false;
            }
            if (text != nullptr)
                memcpy(bigger, text, have);
            delete[] text;
            text = bigger;
            // The partial text is freed, and cell->text keeps its earlier null.
            if (!read_all(device, text + have, step)) {
                delete[] text;
                device->failure = 1;
                return false;
            }
            have += step;
        }
        text[length] = '\0';
        // read_all does not touch device->failure, so a success is recorded here.
        device->failure = 0;
        cell->text = text;
        return true;
    }
    case POINTER_TYPE: {
        INT_S64 whole = 0;
        if (!read_reversible(device, &whole, 8))
            return false;
        // The 64 stored bits are narrowed through intptr_t to the host's pointer width.
        cell->pointer = reinterpret_cast<void*>(static_cast<intptr_t>(whole));
        return true;
    }
    default: return true;
    }
}

bool PARAMETER::put_to_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // Only the low byte of the type code is stored.
    INT_U8 code = static_cast<INT_U8>(type);
    device->failure = device->write(&code, 1) == 0;
    if (device->failure)
        return false;
    // Stops at the first failing cell, which leaves partial output on the device.
    for (const PARAMETER_CELL* cell : {&value, &minimum, &maximum})
        if (!put_cell(device, cell))
            return false;
    return true;
}

bool PARAMETER::get_from_data_device(DATA_DEVICE* device)
{
    if (device == nullptr)
        return false;
    // This must run before type is replaced, because release_texts decides by the old type whether
    // the cells hold texts.
    release_texts();
    INT_U8 code = 0;
    device->failure = device->read(&code, 1) == 0;
    if (device->failure)
        return false;
    type = code;
    // No cell may keep bits of the old type that a text type would free.
    value.bits = minimum.bits = maximum.bits = 0;
    // If a cell fails to load, the remaining cells stay zero or null under the new type, so the
    // destructor can still run on the object.
    for (PARAMETER_CELL* cell : {&value, &minimum, &maximum})
        if (!get_cell(device, cell))
            return false;
    // Applies the loaded range to the loaded value.
    clamp();
    return true;
}
