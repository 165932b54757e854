#pragma once
// Application events: clients register on construction; messages are posted to
// a queue that the event pump drains once per pass, or sent to all at once.
#include "core/types.h"
#include "core/llist.h"

struct EVENT_MESSAGE;
typedef void (*EVENT_RELEASE_FUNCTION)(EVENT_MESSAGE* message, PTR_INT_CAST user_value);

// Posters derive their own messages from this record; an owned message is made
// with new and deleted through the virtual destructor after its delivery.
struct EVENT_MESSAGE
{
    EVENT_MESSAGE() = default;
    EVENT_MESSAGE(INT_U32 type, PTR_INT_CAST value = 0, EVENT_RELEASE_FUNCTION release_function = nullptr)
        : event_type(type), user_value(value), release(release_function) {}
    virtual ~EVENT_MESSAGE() = default;

    INT_U32 event_type = 0;             // the poster's own
    PTR_INT_CAST user_value = 0;        // passed to release
    EVENT_RELEASE_FUNCTION release = nullptr; // called before an owned message is deleted
};

struct EVENT_QUEUE_ENTRY
{
    EVENT_MESSAGE* message; // owned when owned != 0
    INT_U8 owned;
};

class MARN_EVENT_CLIENT
{
public:
    MARN_EVENT_CLIENT();
    MARN_EVENT_CLIENT(const MARN_EVENT_CLIENT&);
    MARN_EVENT_CLIENT& operator=(const MARN_EVENT_CLIENT&);
    virtual ~MARN_EVENT_CLIENT();

    virtual void handle_event(EVENT_MESSAGE* message) = 0;
};

void post_event(EVENT_MESSAGE* message, bool owned);
void send_event(EVENT_MESSAGE* message, bool owned);
// Delivers the messages that were queued when it began; a nested call from a
// handler does nothing.
void dispatch_event_queue();

// The library-wide lists: clients in registration order, queued entries.
PTRLLIST& event_client_list();
PTRLLIST& event_queue();
