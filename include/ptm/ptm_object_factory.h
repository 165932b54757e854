#pragma once
// The object factory: one object record to a new widget (owned by the caller,
// not yet in any tree), and the maker of identifier names.
#include "core/types.h"
#include "wm/screen_object.h"

class WM_PTM_OBJECT_INFO;

// The application's creation hook for records of type 0: (record, event
// callback, hook data) -> a new widget or null.
typedef WM_SCREEN_OBJECT* (*PTM_OBJECT_CREATION_CALLBACK)(WM_PTM_OBJECT_INFO* record, WM_EVENT_CALLBACK event_callback,
                                                          PTR_INT_CAST data);

// Both empty at start; the library never sets them, applications assign them.
extern PTM_OBJECT_CREATION_CALLBACK object_creation_callback;
extern PTR_INT_CAST object_creation_data;

// The widget the record describes, with the given event callback (may be
// null), or null for an excluded record, an unknown type mask or no memory.
// The widget's record pointer is the record.
WM_SCREEN_OBJECT* create_object_from_record(WM_PTM_OBJECT_INFO* record, WM_EVENT_CALLBACK event_callback);

// A new[] identifier from a free text: the prefix (unless the text already
// begins with it, in any case), then each byte upper-cased when it is an
// ASCII letter or digit, else '_'. *out is null when memory runs out; any
// previous *out is not freed.
void make_identifier(char** out, const char* text, const char* prefix);
