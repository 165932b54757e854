#pragma once
// The library's scalar types, named by width and signedness. Stored formats and
// generated texts use these names.
#include <cstdint>
#include <cstddef>

typedef int8_t INT_S8;
typedef uint8_t INT_U8;
typedef int16_t INT_S16;
typedef uint16_t INT_U16;
typedef int32_t INT_S32;
typedef uint32_t INT_U32;
typedef int64_t INT_S64;
typedef uint64_t INT_U64;
typedef float FLOAT_32;
typedef double FLOAT_64;

// Wide enough for a whole pointer on this build (8 bytes on x86_64). Values the
// library documents as holding a pointer use it in memory; stored forms keep
// their fixed widths.
typedef uintptr_t PTR_INT_CAST;

static_assert(sizeof(PTR_INT_CAST) == sizeof(void*), "PTR_INT_CAST must hold a pointer");
