#include "core/event_queue.h"

#include <new>

namespace
{
// Frees the entries (and their owned messages) still queued at exit.
struct QUEUED_EVENTS : PTRLLIST
{
    ~QUEUED_EVENTS() override
    {
        current = head;
        while (EVENT_QUEUE_ENTRY* entry = (EVENT_QUEUE_ENTRY*)next())
        {
            if (entry->owned)
                delete entry->message;
            delete entry;
        }
    }
};

bool dispatching = false;

void deliver(EVENT_MESSAGE* message, bool owned)
{
    PTRLLIST& clients = event_client_list();
    clients.current = clients.head;
    while (MARN_EVENT_CLIENT* client = (MARN_EVENT_CLIENT*)clients.next())
        client->handle_event(message);
    if (owned && message)
    {
        if (message->release)
            message->release(message, message->user_value);
        delete message;
    }
}
} // namespace

// Built on first use, so clients that are globals of other files always find
// the lists, and the lists outlive them at exit.
PTRLLIST& event_client_list()
{
    static PTRLLIST clients;
    return clients;
}

PTRLLIST& event_queue()
{
    static QUEUED_EVENTS queue;
    return queue;
}

MARN_EVENT_CLIENT::MARN_EVENT_CLIENT()
{
    PTRLLIST& clients = event_client_list();
    clients.current = nullptr;
    (void)clients.add(this);
}

MARN_EVENT_CLIENT::MARN_EVENT_CLIENT(const MARN_EVENT_CLIENT&) : MARN_EVENT_CLIENT()
{
}

MARN_EVENT_CLIENT& MARN_EVENT_CLIENT::operator=(const MARN_EVENT_CLIENT&)
{
    // Registration belongs to the object, not to its value.
    return *this;
}

MARN_EVENT_CLIENT::~MARN_EVENT_CLIENT()
{
    event_client_list().remove(this);
}

void send_event(EVENT_MESSAGE* message, bool owned)
{
    deliver(message, owned);
}

void post_event(EVENT_MESSAGE* message, bool owned)
{
    EVENT_QUEUE_ENTRY* entry = new (std::nothrow) EVENT_QUEUE_ENTRY{message, (INT_U8)(owned ? 1 : 0)};
    PTRLLIST& queue = event_queue();
    if (entry)
    {
        queue.current = nullptr;
        if (queue.add(entry))
            return;
        delete entry;
    }
    send_event(message, owned);
}

void dispatch_event_queue()
{
    // A nested dispatch would free entries that the outer one still holds.
    if (dispatching)
        return;
    dispatching = true;
    PTRLLIST& queue = event_queue();
    INT_S32 remaining = queue.count;
    queue.current = queue.head;
    LLIST_NODE* node = nullptr;
    EVENT_QUEUE_ENTRY* entry = (EVENT_QUEUE_ENTRY*)queue.next(&node);
    while (entry && remaining > 0)
    {
        EVENT_MESSAGE* message = entry->message;
        bool owned = entry->owned != 0;
        LLIST_NODE* following = queue.current;
        deliver(message, owned);
        queue.current = following;
        remaining--;
        queue.remove_node(node);
        delete entry;
        node = nullptr;
        entry = (EVENT_QUEUE_ENTRY*)queue.next(&node);
    }
    dispatching = false;
}
