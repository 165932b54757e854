// IPv4 sockets: connection slots, listening ports and datagram ports.
#include "platform/linux/tcpip.h"

#include "core/error.h"
#include "platform/linux/back_buffer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

// Manages IPv4 sockets through a TCPIP object: a fixed table of connection slots (each with a
// gather buffer of buffer_size bytes and a growable send queue) and two tables of port entries,
// one for listening sockets and one for datagram sockets. The constructor allocates all of it and
// the destructor closes and frees it. A slot counts as in use while its socket is non-negative,
// and an entry while its sockets array is non-null. Every socket is non-blocking, so each call
// makes one attempt and returns, except send, which retries until the peer stalls for
// tcpip_send_time_limit ms, and connect, which waits up to connect_time_limit. Text results come
// back in file-level buffers that later calls overwrite, so calls from several threads must not
// overlap.
INT_U32 tcpip_send_time_limit = 5000;
// Address that listening and datagram sockets bind to, stored as it goes into sin_addr; zero is
// INADDR_ANY. For those modes open_socket uses it in place of the host it is given.
INT_U32 tcpip_bind_address = 0;

namespace {

// Result texts, each overwritten by the next call that writes it.
char address_scratch[20];
// receive_datagram hands out a pointer to this even when nothing arrives, so the caller then sees
// the previous sender.
char last_sender[20];
// Written by host_name on every call.
char host_name_text[100];
// Holds "a.b.c.d:port" from peer_address, or an empty string.
char peer_text[100];
// Shared by resolve_host and parse_address_within, so a name lookup through either one overwrites
// what the other returned.
char resolved_text[100];

// Interface records the listing has room for.
constexpr int INTERFACE_RECORDS = 32;
// Upper bound on the bytes queued for one slot, so that queued_length always fits the INT_S16 it
// is stored in.
constexpr INT_S32 QUEUE_LIMIT = 32767;

// Called after every successful open, transfer or accept.
void mark_activity() { activity_flag = 1; }

// The time wraps at 32 bits, about every 49.7 days. Callers only subtract two readings in unsigned
// arithmetic, so the difference stays correct across a wrap.
INT_U32 monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<INT_U32>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

// EINTR is grouped with the would-block codes, so an interrupted call is retried rather than
// treated as a broken connection.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Keeps the existing status flags and adds O_NONBLOCK. Every caller ignores the result.
bool set_non_blocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void set_int_option(int fd, int level, int name, int value)
{
    setsockopt(fd, level, name, &value, sizeof value);
}

// On with a zero timeout makes close drop any unsent data at once. Off keeps the default close,
// which lets unsent data drain in the background.
void set_linger(int fd, bool on)
{
    linger value = {on ? 1 : 0, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

void write_dotted(char* output, size_t size, INT_U32 address)
{
    const INT_U8* bytes = reinterpret_cast<const INT_U8*>(&address);
    snprintf(output, size, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// "a.b.c.d" with four decimal numbers; false for any other form. A number
// above 255 makes *valid false.
bool read_dotted(const char* text, INT_U32* address, bool* valid)
{
    // *address is written only when the form matches, even if *valid is false, and is left
    // untouched otherwise. Because the bytes are copied in text order, the result is in network
    // byte order.
    INT_U8 bytes[4];
    *valid = true;
    const char* cursor = text;
    for (int index = 0; index < 4; ++index) {
        if (*cursor < '0' || *cursor > '9')
            return false;
        unsigned value = 0;
        int digits = 0;
        while (*cursor >= '0' && *cursor <= '9') {
            // Only the first four digits are added up, so a long run of digits cannot overflow
            // value. Its length still marks the part invalid below.
            if (++digits <= 4)
                value = value * 10 + static_cast<unsigned>(*cursor - '0');
            ++cursor;
        }
        // Leading zeros count as digits: "0001" has four digits and is invalid even though its
        // value is 1.
        if (value > 255 || digits > 3)
            *valid = false;
        bytes[index] = static_cast<INT_U8>(value);
        // Only the first three parts must be followed by a dot; the fourth must end the text.
        if (index < 3 && *cursor++ != '.')
            return false;
    }
    if (*cursor != '\0')
        return false;
    memcpy(address, bytes, 4);
    return true;
}

// The first IPv4 address of name; thread-safe.
bool lookup_ipv4(const char* name, INT_U32* address)
{
    // The SOCK_STREAM hint keeps getaddrinfo from returning the same address once for each socket
    // type. Only the first result is used, and it is already in network byte order.
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// A lookup that the caller may stop waiting for: the worker thread and the
// caller each hold one reference, and the last one frees it.
struct LOOKUP_JOB
{
    // Guards done, found and address. The caller reads them and the worker writes them.
    std::mutex lock;
    std::condition_variable finished;
    // One reference for the worker thread and one for the caller.
    std::atomic<int> references{2};
    bool done = false;
    bool found = false;
    INT_U32 address = 0;
    // Fixed size, so resolve_host_within rejects names of 256 or more characters before it starts
    // a thread.
    char name[256];
};

// fetch_sub returns the count before the decrement, so only the side that sees 1 is last and
// deletes the job.
void release_job(LOOKUP_JOB* job)
{
    if (job->references.fetch_sub(1) == 1)
        delete job;
}

// The result is published under the lock, so a caller that woke early or timed out never sees a
// half-written result. After notifying, the worker drops its reference. If the caller has already
// given up, that release frees the job.
void* lookup_worker(void* argument)
{
    LOOKUP_JOB* job = static_cast<LOOKUP_JOB*>(argument);
    INT_U32 address = 0;
    bool found = lookup_ipv4(job->name, &address);
    {
        std::lock_guard<std::mutex> hold(job->lock);
        job->done = true;
        job->found = found;
        job->address = address;
    }
    job->finished.notify_all();
    release_job(job);
    return nullptr;
}

// Connects the non-blocking socket, waiting for the outcome until limit_ms
// after started.
bool connect_within(int fd, const sockaddr_in& address, INT_U32 started, INT_U32 limit_ms)
{
    // A non-blocking connect normally fails with EINPROGRESS. EINTR also leaves the attempt
    // running, so both go on to wait for the outcome.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    for (;;) {
        // The remaining time is worked out from started on each pass, so restarts after EINTR
        // never extend the limit. With a 3000 ms limit and 1200 ms already spent, poll gets 1800.
        // Once nothing is left, poll gets 0 and only checks.
        INT_U32 waited = monotonic_ms() - started;
        INT_U32 left = waited < limit_ms ? limit_ms - waited : 0;
        pollfd ready = {fd, POLLOUT, 0};
        // poll takes its timeout as an int, so larger waits are clamped to INT_MAX.
        int result = poll(&ready, 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (result > 0)
            break;
        if (result == 0 || errno != EINTR)
            return false;
    }
    // A writable socket means the attempt has finished, either way. SO_ERROR tells success (0)
    // from failure.
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

// Runs the lookup on a detached thread so the caller stops waiting after timeout_ms even if
// getaddrinfo is still running. On a timeout, the caller drops its reference and returns false,
// and the worker frees the job when it finishes. output is emptied first, so every failure leaves
// an empty string. A timeout of 0 only checks whether the lookup has already finished.
bool resolve_host_within(const char* name, char* output, size_t output_size, INT_U32 timeout_ms)
{
    if (output == nullptr || output_size == 0)
        return false;
    output[0] = '\0';
    if (name == nullptr || name[0] == '\0' || strlen(name) >= sizeof(LOOKUP_JOB::name))
        return false;
    LOOKUP_JOB* job = new LOOKUP_JOB;
    strcpy(job->name, name);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, lookup_worker, job) == 0;
    pthread_attr_destroy(&attributes);
    // No worker holds a reference, so the job is freed here directly instead of through
    // release_job.
    if (!started) {
        delete job;
        return false;
    }
    bool found = false;
    INT_U32 address = 0;
    {
        std::unique_lock<std::mutex> hold(job->lock);
        // The predicate covers spurious wakeups and a notify that fired before the wait began.
        job->finished.wait_for(hold, std::chrono::milliseconds(timeout_ms), [job] { return job->done; });
        // The flags are read while the lock is held, before the caller's reference is dropped and
        // the worker may free the job.
        found = job->done && job->found;
        address = job->address;
    }
    release_job(job);
    if (found)
        write_dotted(output, output_size, address);
    return found;
}

namespace {
// parse_address with the name lookup bounded by limit_ms.
INT_U32 parse_address_within(const char* text, INT_U32 limit_ms)
{
    if (text == nullptr)
        return 0;
    INT_U32 address = 0;
    bool valid = true;
    if (read_dotted(text, &address, &valid))
        return valid ? address : 0;
    if (!resolve_host_within(text, resolved_text, sizeof resolved_text, limit_ms) ||
        !read_dotted(resolved_text, &address, &valid) || !valid)
        return 0;
    return address;
}

// A null table has count 0 here, so it has no free entry.
bool has_free_entry(const TCPIP_PORT_ENTRY* table, INT_U16 count)
{
    for (INT_U16 index = 0; index < count; ++index)
        if (table[index].sockets == nullptr)
            return true;
    return false;
}
} // namespace

// One slot, no listener or datagram entries, and 2048-byte buffers. The function-local static is
// built on the first call, and that initialization is thread-safe.
TCPIP* global_tcpip()
{
    static TCPIP process_tcpip(1, 0, 0, 2048);
    return &process_tcpip;
}

namespace {
// Built at start-up like the library's other globals.
struct BUILD_GLOBAL_TCPIP
{
    // Calling global_tcpip from a namespace-scope object builds the process instance during static
    // initialization instead of on first use.
    BUILD_GLOBAL_TCPIP() { global_tcpip(); }
} build_global_tcpip;
} // namespace

// Construction --------------------------------------------------------------

TCPIP::TCPIP(INT_U16 connection_slots, INT_U16 listener_entries, INT_U16 datagram_entries, INT_U16 size)
    : state(nullptr), buffer_size(size), connect_time_limit(TCPIP_CONNECT_TIME_LIMIT)
{
    if (size == 0)
        report_error(0x000A);
    // Counts are compared as signed 16-bit numbers.
    if (connection_slots > 32767)
        connection_slots = 32767;
    if (listener_entries > 32767)
        listener_entries = 32767;
    if (datagram_entries > 32767)
        datagram_entries = 32767;

    // calloc zeroes the counts and table pointers, so an absent table has count 0 and a null
    // pointer, and every loop over it does nothing. Zeroed port entries have null sockets, which
    // marks them free.
    state = static_cast<TCPIP_STATE*>(calloc(1, sizeof(TCPIP_STATE)));
    if (state == nullptr)
        report_error(0x000B);
    if (listener_entries > 0) {
        state->listeners = static_cast<TCPIP_PORT_ENTRY*>(calloc(listener_entries, sizeof(TCPIP_PORT_ENTRY)));
        if (state->listeners == nullptr)
            report_error(0x000B);
        state->listener_count = listener_entries;
    }
    if (datagram_entries > 0) {
        state->datagrams = static_cast<TCPIP_PORT_ENTRY*>(calloc(datagram_entries, sizeof(TCPIP_PORT_ENTRY)));
        if (state->datagrams == nullptr)
            report_error(0x000B);
        state->datagram_count = datagram_entries;
    }
    if (connection_slots > 0) {
        // calloc zeroes gathered, queued and queued_length. The socket must be set to -1 by hand
        // because 0 is a valid descriptor.
        state->slots = static_cast<TCPIP_SLOT*>(calloc(connection_slots, sizeof(TCPIP_SLOT)));
        if (state->slots == nullptr)
            report_error(0x000B);
        state->slot_count = connection_slots;
        for (INT_U16 index = 0; index < connection_slots; ++index) {
            TCPIP_SLOT& slot = state->slots[index];
            slot.socket = -1;
            slot.buffer = static_cast<INT_U8*>(malloc(size));
            if (slot.buffer == nullptr)
                report_error(0x000B);
        }
    }
}

TCPIP::~TCPIP()
{
    if (state == nullptr)
        return;
    // Every socket is closed and every queue freed before the tables that hold them are freed.
    close_connection(-1);
    close_entries(state->listeners, state->listener_count, 0);
    close_entries(state->datagrams, state->datagram_count, 0);
    for (INT_U16 index = 0; index < state->slot_count; ++index)
        free(state->slots[index].buffer);
    free(state->slots);
    free(state->listeners);
    free(state->datagrams);
    free(state);
    state = nullptr;
}

TCPIP_SLOT* TCPIP::slot_at(INT_S16 slot) const
{
    // Returns a slot only while its socket is open, so every per-slot call treats a closed slot
    // like an index out of range. The cast is exact because the constructor caps slot_count at
    // 32767.
    if (state == nullptr || slot < 0 || slot >= static_cast<INT_S16>(state->slot_count))
        return nullptr;
    TCPIP_SLOT* found = &state->slots[slot];
    return found->socket < 0 ? nullptr : found;
}

// Connections -----------------------------------------------------------------

INT_S16 TCPIP::connect(const char* host, INT_U16 port)
{
    if (state == nullptr)
        return -1;
    // Takes the lowest free slot. If opening fails, it returns -1 without trying other slots,
    // because the failure lies with the host or the network, not the slot. open_socket leaves the
    // slot's socket at -1 on failure.
    for (INT_U16 index = 0; index < state->slot_count; ++index) {
        TCPIP_SLOT& slot = state->slots[index];
        if (slot.socket >= 0)
            continue;
        if (!open_socket(&slot.socket, SOCKET_CONNECT, host, port))
            return -1;
        // A slot closed by a failed send or receive keeps its gathered count and queue, so both
        // are cleared before the new connection uses it.
        slot.gathered = 0;
        free(slot.queued);
        slot.queued = nullptr;
        slot.queued_length = 0;
        mark_activity();
        return static_cast<INT_S16>(index);
    }
    return -1;
}

bool TCPIP::accept(INT_S16* slot_output, INT_U16* port_output)
{
    // The outputs are reset first, so a false result always comes with slot -1 and port 0.
    if (slot_output != nullptr)
        *slot_output = -1;
    if (port_output != nullptr)
        *port_output = 0;
    if (state == nullptr)
        return false;
    for (INT_U16 entry_index = 0; entry_index < state->listener_count; ++entry_index) {
        TCPIP_PORT_ENTRY& entry = state->listeners[entry_index];
        // Tries each listening socket in table order and takes at most one connection per call.
        for (INT_S16 place = 0; entry.sockets != nullptr && place < entry.socket_count; ++place) {
            if (entry.sockets[place] < 0)
                continue;
            int connection = accept4(entry.sockets[place], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            INT_S16 free_slot = -1;
            for (INT_U16 index = 0; index < state->slot_count && free_slot < 0; ++index)
                if (state->slots[index].socket < 0)
                    free_slot = static_cast<INT_S16>(index);
            // With every slot busy, the connection is accepted and closed at once, so the peer
            // sees it end instead of waiting in the backlog. Scanning then goes on to the other
            // sockets.
            if (free_slot < 0) {
                // close_socket takes an INT_S32 pointer, so the descriptor is copied into one.
                INT_S32 refused = connection;
                close_socket(&refused);
                continue;
            }
            TCPIP_SLOT& slot = state->slots[free_slot];
            slot.socket = connection;
            // A slot freed by a broken connection still holds what was
            // queued for that peer: none of it is the new peer's.
            slot.gathered = 0;
            free(slot.queued);
            slot.queued = nullptr;
            slot.queued_length = 0;
            if (slot_output != nullptr)
                *slot_output = free_slot;
            if (port_output != nullptr)
                *port_output = entry.port;
            mark_activity();
            return true;
        }
    }
    return false;
}

// Bounds the TCP connect and every name lookup done through parse_address, including those in
// connect and send_datagram.
void TCPIP::set_connect_time_limit(INT_U32 limit_ms) { connect_time_limit = limit_ms; }

// A peer that has gone away shows as connected until a send or receive on the slot fails and
// closes the socket.
bool TCPIP::is_connected(INT_S16 slot) const { return slot_at(slot) != nullptr; }

void TCPIP::close_connection(INT_S16 slot)
{
    if (state == nullptr)
        return;
    // -1 closes every slot. Any other out-of-range index is ignored.
    if (slot == -1) {
        for (INT_U16 index = 0; index < state->slot_count; ++index)
            close_connection(static_cast<INT_S16>(index));
        return;
    }
    if (slot < 0 || slot >= static_cast<INT_S16>(state->slot_count))
        return;
    TCPIP_SLOT& found = state->slots[slot];
    // Closing a slot that is already closed does nothing: close_socket skips -1, and freeing null
    // does nothing.
    close_socket(&found.socket);
    free(found.queued);
    found.queued = nullptr;
    found.queued_length = 0;
}

// Port 0 closes every entry in the table. Any other port closes every entry opened on that port. A
// closed entry has null sockets again, so take_entry can reuse it.
void TCPIP::close_entries(TCPIP_PORT_ENTRY* table, INT_U16 count, INT_U16 port)
{
    for (INT_U16 index = 0; table != nullptr && index < count; ++index) {
        TCPIP_PORT_ENTRY& entry = table[index];
        if (entry.sockets == nullptr || (port != 0 && entry.port != port))
            continue;
        for (INT_S16 place = 0; place < entry.socket_count; ++place)
            close_socket(&entry.sockets[place]);
        free(entry.sockets);
        entry.sockets = nullptr;
        entry.socket_count = 0;
    }
}

void TCPIP::close_listeners(INT_U16 port)
{
    if (state != nullptr)
        close_entries(state->listeners, state->listener_count, port);
}

void TCPIP::close_udp(INT_U16 port)
{
    if (state != nullptr)
        close_entries(state->datagrams, state->datagram_count, port);
}

const char* TCPIP::peer_address(INT_S16 slot)
{
    // Emptied first, so a closed slot or a failed getpeername returns an empty string.
    peer_text[0] = '\0';
    TCPIP_SLOT* found = slot_at(slot);
    if (found == nullptr)
        return peer_text;
    sockaddr_in peer = {};
    socklen_t length = sizeof peer;
    if (getpeername(found->socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return peer_text;
    // address_text also overwrites address_scratch, the buffer that address_text returns.
    snprintf(peer_text, sizeof peer_text, "%s:%d", address_text(peer.sin_addr.s_addr), ntohs(peer.sin_port));
    return peer_text;
}

// Sending -----------------------------------------------------------------------

INT_S32 TCPIP::send(INT_S16 slot, const void* bytes, INT_S32 length)
{
    // Sends all of length or fails. Returns length, -1 for bad arguments or a closed slot, or -2
    // after closing the socket. The timer restarts after every partial send, so
    // tcpip_send_time_limit bounds one stall, not the whole transfer. With the default 5000 ms, a
    // peer that takes one byte every 4 s never trips it. On -2 the slot's queue stays until
    // close_connection or the slot's next use.
    TCPIP_SLOT* found = slot_at(slot);
    if (found == nullptr || bytes == nullptr || length < 1)
        return -1;
    const INT_U8* cursor = static_cast<const INT_U8*>(bytes);
    INT_S32 left = length;
    INT_U32 started = monotonic_ms();
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a peer-closed socket into an EPIPE error instead of a
        // SIGPIPE signal.
        ssize_t sent = ::send(found->socket, cursor, static_cast<size_t>(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            cursor += sent;
            left -= static_cast<INT_S32>(sent);
            started = monotonic_ms();
            continue;
        }
        if (sent < 0 && !would_block(errno)) {
            close_socket(&found->socket);
            return -2;
        }
        // A peer that stops reading must not hold the caller forever.
        INT_U32 waited = monotonic_ms() - started;
        if (waited >= tcpip_send_time_limit) {
            close_socket(&found->socket);
            return -2;
        }
        pollfd ready = {found->socket, POLLOUT, 0};
        // The wait is cut into steps of at most 10 ms. The loop recomputes the stall time after
        // each wakeup.
        INT_U32 pause = tcpip_send_time_limit - waited;
        poll(&ready, 1, static_cast<int>(pause < 10 ? pause : 10));
    }
    mark_activity();
    return length;
}

INT_S32 TCPIP::send_some(INT_S16 slot, const void* bytes, INT_S32 length)
{
    // Makes one non-blocking attempt. Returns the bytes the kernel took, 0 when its buffer is
    // full, -1 for bad arguments, or -2 after closing the socket. Activity is marked even when 0
    // bytes were taken.
    TCPIP_SLOT* found = slot_at(slot);
    if (found == nullptr || bytes == nullptr || length < 1)
        return -1;
    ssize_t sent = ::send(found->socket, bytes, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        if (!would_block(errno)) {
            close_socket(&found->socket);
            return -2;
        }
        sent = 0;
    }
    mark_activity();
    return static_cast<INT_S32>(sent);
}

void TCPIP::queue_send(INT_S16 slot, const void* bytes, INT_S32 length)
{
    TCPIP_SLOT* found = slot_at(slot);
    // The check is written as a subtraction so it cannot overflow. With 32000 bytes queued, a
    // 1000-byte chunk exceeds the 767 bytes of room and is dropped whole, with no error.
    if (found == nullptr || bytes == nullptr || length < 1 || length > QUEUE_LIMIT - found->queued_length)
        return;
    INT_S32 total = found->queued_length + length;
    INT_U8* grown = static_cast<INT_U8*>(realloc(found->queued, static_cast<size_t>(total)));
    // On a failed realloc, the old queue stays valid and unchanged.
    if (grown == nullptr)
        return;
    memcpy(grown + found->queued_length, bytes, static_cast<size_t>(length));
    found->queued = grown;
    found->queued_length = static_cast<INT_S16>(total);
}

void TCPIP::flush_queue()
{
    if (state == nullptr)
        return;
    // Makes one non-blocking send per slot that has a queue and is open. Whatever is left stays
    // queued for the next call.
    for (INT_U16 index = 0; index < state->slot_count; ++index) {
        TCPIP_SLOT& slot = state->slots[index];
        if (slot.socket < 0 || slot.queued_length <= 0)
            continue;
        INT_S32 taken = send_some(static_cast<INT_S16>(index), slot.queued, slot.queued_length);
        // send_some has already closed the socket. close_connection also frees the queue, so no
        // stale bytes reach a later peer in this slot.
        if (taken < 0) {
            close_connection(static_cast<INT_S16>(index));
            continue;
        }
        if (taken == 0)
            continue;
        INT_S32 left = slot.queued_length - taken;
        if (left > 0) {
            // The source and destination overlap, hence memmove. With 100 bytes queued and 60
            // taken, the last 40 move to the front. The allocation keeps its size.
            memmove(slot.queued, slot.queued + taken, static_cast<size_t>(left));
        } else {
            free(slot.queued);
            slot.queued = nullptr;
        }
        slot.queued_length = static_cast<INT_S16>(left);
    }
}

// Receiving ---------------------------------------------------------------------

INT_S32 TCPIP::receive(INT_S16 slot, void* buffer, INT_S32 length)
{
    // Returns the bytes read, 0 when nothing is waiting, -1 for bad arguments or a closed slot, or
    // -2 after closing the socket.
    TCPIP_SLOT* found = slot_at(slot);
    if (found == nullptr || buffer == nullptr || length < 1)
        return -1;
    ssize_t got = recv(found->socket, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    if (got > 0) {
        mark_activity();
        return static_cast<INT_S32>(got);
    }
    if (got < 0 && would_block(errno))
        return 0;
    // The caller may tell an orderly end from a broken connection.
    int error = got < 0 ? errno : 0;
    close_socket(&found->socket);
    // shutdown and close may change errno, so the saved value is restored. It is 0 for an orderly
    // end.
    errno = error;
    return -2;
}

// Gathers a message across calls in the slot's buffer. It returns 0 until wanted bytes have
// arrived, then copies them out and starts over. n is capped at buffer_size: with a 2048-byte
// buffer, asking for 4000 delivers 2048. The same n must be passed until it is delivered. If a
// later call asks for fewer bytes than were already gathered, only the first n bytes are returned
// and the rest are dropped.
INT_S32 TCPIP::receive_exact(INT_S16 slot, void* destination, INT_S32 n)
{
    TCPIP_SLOT* found = slot_at(slot);
    if (found == nullptr || destination == nullptr || n < 1)
        return -1;
    INT_S32 wanted = n < static_cast<INT_S32>(buffer_size) ? n : static_cast<INT_S32>(buffer_size);
    if (found->gathered < wanted) {
        INT_S32 got = receive(slot, found->buffer + found->gathered, wanted - found->gathered);
        // -1 or -2 from receive is passed through. The bytes gathered so far stay in the buffer.
        if (got < 0)
            return got;
        found->gathered += got;
        if (found->gathered < wanted)
            return 0;
    }
    memcpy(destination, found->buffer, static_cast<size_t>(wanted));
    found->gathered = 0;
    return wanted;
}

// Ports -------------------------------------------------------------------------

bool TCPIP::take_entry(TCPIP_PORT_ENTRY* table, INT_U16 count, INT_U16 port, INT_S16 places, TCPIP_PORT_ENTRY** taken)
{
    *taken = nullptr;
    // Takes the first free entry and gives it places sockets, all set to -1, so accept and
    // close_entries skip any that never open. The entry stays taken even if no socket opens later,
    // until close_listeners or close_udp frees it.
    for (INT_U16 index = 0; table != nullptr && index < count; ++index) {
        if (table[index].sockets != nullptr)
            continue;
        // Zero places, as when no interface or address was found, takes no entry.
        if (places < 1)
            return false;
        INT_S32* sockets = static_cast<INT_S32*>(malloc(sizeof(INT_S32) * static_cast<size_t>(places)));
        if (sockets == nullptr)
            return false;
        for (INT_S16 place = 0; place < places; ++place)
            sockets[place] = -1;
        table[index].sockets = sockets;
        table[index].socket_count = places;
        table[index].port = port;
        *taken = &table[index];
        return true;
    }
    return false;
}

bool TCPIP::open_listen_port(INT_U16 port)
{
    if (state == nullptr)
        return false;
    // Checked first, so a full table fails before the interfaces are listed.
    if (!has_free_entry(state->listeners, state->listener_count))
        return false;

    // Room for 32 records at this platform's record size.
    ifreq records[INTERFACE_RECORDS];
    ifconf listing = {};
    listing.ifc_len = sizeof records;
    listing.ifc_req = records;
    // SIOCGIFCONF works on any socket, so a throwaway datagram socket is opened just for the query
    // and closed right after.
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    bool listed = ioctl(probe, SIOCGIFCONF, &listing) == 0;
    close(probe);
    if (!listed)
        return false;
    // ifc_len comes back as the number of bytes filled in. For example, 3 * sizeof(ifreq) gives
    // three sockets.
    INT_S16 interfaces = static_cast<INT_S16>(listing.ifc_len / static_cast<int>(sizeof(ifreq)));

    TCPIP_PORT_ENTRY* entry = nullptr;
    if (!take_entry(state->listeners, state->listener_count, port, interfaces, &entry))
        return false;
    mark_activity();
    bool opened = false;
    // Opens one socket per listed interface. open_socket binds listening sockets to
    // tcpip_bind_address, so interface_address does not choose the bind address. The result is
    // true when at least one socket opened.
    for (INT_S16 place = 0; place < entry->socket_count; ++place) {
        const char* interface_address =
            address_text(reinterpret_cast<sockaddr_in*>(&records[place].ifr_addr)->sin_addr.s_addr);
        if (open_socket(&entry->sockets[place], SOCKET_LISTEN, interface_address, port))
            opened = true;
    }
    return opened;
}

bool TCPIP::open_datagram_port(INT_U16 port)
{
    if (state == nullptr)
        return false;
    if (!has_free_entry(state->datagrams, state->datagram_count))
        return false;

    // The socket count is the number of IPv4 addresses that this host's own name resolves to.
    const char* name = host_name();
    if (name[0] == '\0')
        return false;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    INT_S16 addresses = 0;
    // Capped so the count fits the INT_S16 that take_entry takes.
    for (addrinfo* item = found; item != nullptr && addresses < 32767; item = item->ai_next)
        ++addresses;

    TCPIP_PORT_ENTRY* entry = nullptr;
    bool taken = take_entry(state->datagrams, state->datagram_count, port, addresses, &entry);
    if (!taken) {
        freeaddrinfo(found);
        return false;
    }
    mark_activity();
    bool opened = false;
    addrinfo* item = found;
    // Pairs each place with the next result. As with listeners, the socket binds to
    // tcpip_bind_address, not to dotted.
    for (INT_S16 place = 0; place < entry->socket_count && item != nullptr; ++place, item = item->ai_next) {
        const char* dotted = address_text(reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr.s_addr);
        if (open_socket(&entry->sockets[place], SOCKET_DATAGRAM, dotted, port))
            opened = true;
    }
    freeaddrinfo(found);
    return opened;
}

INT_S16 TCPIP::receive_datagram(void* buffer, INT_S32 length, const char** sender, INT_U16* sender_port,
                                INT_U16* local_port)
{
    // Set before any check, so even a 0 result leaves *sender pointing at the last sender.
    if (sender != nullptr)
        *sender = last_sender;
    if (buffer == nullptr || length < 1 || state == nullptr)
        return 0;
    if (length > 32767)
        length = 32767; // the result is a 16-bit count
    // Returns the first datagram found, scanning entries and sockets in table order. A zero-length
    // datagram also returns 0, so it looks the same as nothing waiting. A longer datagram is cut
    // to length.
    for (INT_U16 index = 0; index < state->datagram_count; ++index) {
        TCPIP_PORT_ENTRY& entry = state->datagrams[index];
        for (INT_S16 place = 0; entry.sockets != nullptr && place < entry.socket_count; ++place) {
            if (entry.sockets[place] < 0)
                continue;
            sockaddr_in from = {};
            socklen_t from_length = sizeof from;
            ssize_t got = recvfrom(entry.sockets[place], buffer, static_cast<size_t>(length), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
            // Would-block and real errors alike just move on to the next socket.
            if (got < 0)
                continue;
            write_dotted(last_sender, sizeof last_sender, from.sin_addr.s_addr);
            // Also copied into address_scratch, so the buffer that address_text returns holds the
            // sender as well.
            strcpy(address_scratch, last_sender);
            if (sender_port != nullptr)
                *sender_port = ntohs(from.sin_port);
            if (local_port != nullptr)
                *local_port = entry.port;
            mark_activity();
            return static_cast<INT_S16>(got);
        }
    }
    return 0;
}

void TCPIP::send_datagram(INT_U16 local_port, const void* bytes, INT_S32 length, const char* address,
                          INT_U16 destination_port)
{
    if (bytes == nullptr || length < 1 || state == nullptr)
        return;
    sockaddr_in destination = {};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(destination_port);
    // A null or empty address means the limited broadcast address, which SO_BROADCAST on every
    // datagram socket allows. A name is looked up within connect_time_limit.
    destination.sin_addr.s_addr = (address == nullptr || address[0] == '\0') ? INADDR_BROADCAST : parse_address(address);
    // Sends from every open socket of every entry on local_port and ignores each result. If no
    // entry matches, nothing is sent, but activity is still marked.
    for (INT_U16 index = 0; index < state->datagram_count; ++index) {
        TCPIP_PORT_ENTRY& entry = state->datagrams[index];
        if (entry.port != local_port)
            continue;
        for (INT_S16 place = 0; entry.sockets != nullptr && place < entry.socket_count; ++place)
            if (entry.sockets[place] >= 0)
                sendto(entry.sockets[place], bytes, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&destination), sizeof destination);
    }
    mark_activity();
}

// Names and addresses -----------------------------------------------------------

const char* TCPIP::host_name()
{
    if (gethostname(host_name_text, sizeof host_name_text) != 0)
        host_name_text[0] = '\0';
    // gethostname need not terminate a truncated name, so the last byte is always set.
    host_name_text[sizeof host_name_text - 1] = '\0';
    return host_name_text;
}

const char* TCPIP::resolve_host(const char* name)
{
    // Blocks for as long as getaddrinfo takes, unlike resolve_host_within. Returns an empty string
    // on failure, and also overwrites address_scratch.
    resolved_text[0] = '\0';
    INT_U32 address = 0;
    if (name == nullptr || !lookup_ipv4(name, &address))
        return resolved_text;
    strcpy(resolved_text, address_text(address));
    return resolved_text;
}

// Returns an address in network byte order, or 0 on failure.
INT_U32 TCPIP::parse_address(const char* text) { return parse_address_within(text, connect_time_limit); }

bool TCPIP::host_known(const char* text)
{
    // True only when the reverse lookup finds a name: NI_NAMEREQD makes getnameinfo fail when none
    // exists.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = parse_address(text);
    char host[NI_MAXHOST];
    return getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                       NI_NAMEREQD) == 0;
}

// Every call overwrites the same buffer, so a caller that needs two results must copy the first
// one.
const char* TCPIP::address_text(INT_U32 address)
{
    write_dotted(address_scratch, sizeof address_scratch, address);
    return address_scratch;
}

// One socket ------------------------------------------------------------------

bool TCPIP::open_socket(INT_S32* descriptor, INT_S32 mode, const char* host, INT_U16 port)
{
    if (descriptor == nullptr)
        return false;
    *descriptor = -1;
    if (mode != SOCKET_CONNECT && mode != SOCKET_DATAGRAM && mode != SOCKET_LISTEN)
        return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Taken before the name lookup, so the lookup and the connect share one connect_time_limit.
    // With 3000 ms and a 1000 ms lookup, connect_within gets 2000 ms.
    INT_U32 started = monotonic_ms();
    if (mode == SOCKET_CONNECT) {
        address.sin_addr.s_addr = parse_address_within(host, connect_time_limit);
        if (address.sin_addr.s_addr == 0)
            return false;
    } else {
        address.sin_addr.s_addr = tcpip_bind_address;
    }

    int fd = socket(AF_INET, (mode == SOCKET_DATAGRAM ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Kept as an INT_S32 so close_socket can close it on failure.
    INT_S32 opened = fd;
    // Both kernel buffers are sized to match the slot's gather buffer.
    int size = static_cast<int>(buffer_size);
    bool ok = true;
    if (mode == SOCKET_DATAGRAM) {
        int on = 1;
        // Without SO_BROADCAST, send_datagram's default broadcast destination would be refused.
        ok = setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
        if (ok) {
            set_non_blocking(fd);
            set_linger(fd, true);
            set_int_option(fd, SOL_SOCKET, SO_SNDBUF, size);
            set_int_option(fd, SOL_SOCKET, SO_RCVBUF, size);
            ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
    } else if (mode == SOCKET_LISTEN) {
        int on = 1;
        ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
        if (ok) {
            set_non_blocking(fd);
            set_linger(fd, false);
            set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
            set_int_option(fd, SOL_SOCKET, SO_SNDBUF, size);
            set_int_option(fd, SOL_SOCKET, SO_RCVBUF, size);
            // The backlog equals the slot count. accept closes anything it cannot place in a slot.
            ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd, state != nullptr ? state->slot_count : 0) == 0;
        }
    } else {
        int on = 1;
        ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
        if (ok) {
            // Everything before the connection, so that the window offered in
            // the handshake fits the receive buffer: a buffer shrunk below it
            // afterwards makes the kernel drop what the peer was allowed to
            // send, and each drop costs a retransmission timeout.
            set_non_blocking(fd);
            set_linger(fd, false);
            set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
            set_int_option(fd, SOL_SOCKET, SO_SNDBUF, size);
            set_int_option(fd, SOL_SOCKET, SO_RCVBUF, size);
            ok = connect_within(fd, address, started, connect_time_limit);
        }
    }
    // The descriptor is closed on any failed step, so a caller never receives a half-configured
    // socket.
    if (!ok) {
        close_socket(&opened);
        return false;
    }
    *descriptor = opened;
    return true;
}

void TCPIP::close_socket(INT_S32* descriptor)
{
    // Safe to call again on the same descriptor: a negative value returns at once.
    if (descriptor == nullptr || *descriptor < 0)
        return;
    // shutdown ends the connection for the peer even if another descriptor still refers to the
    // socket. close then releases this descriptor, and the stored value is set to -1.
    shutdown(*descriptor, SHUT_RDWR);
    close(*descriptor);
    *descriptor = -1;
}
