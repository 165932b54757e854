#pragma once
// The socket layer: IPv4 TCP connection slots, listening ports and UDP
// datagram ports owned by one object. Once a connection stands everything is
// non-blocking, so a frame-driven program can poll its sockets every frame;
// only opening a connection waits, and no longer than the object's connect
// time limit. Results are counts or negative codes:
// -1 for arguments that name no open slot or usable data, -2 for a connection
// that broke (its slot is then free), 0 when nothing can be done right now.
// Main thread only: the result texts are process-wide buffers overwritten by
// the next call that writes them.
#include "core/types.h"
#include <cstddef>

// Modes of TCPIP::open_socket.
enum
{
    SOCKET_CONNECT = 0,
    SOCKET_DATAGRAM = 1,
    SOCKET_LISTEN = 2
};

// One connection slot.
struct TCPIP_SLOT
{
    INT_S32 socket;        // -1 while the slot is free
    INT_U8* buffer;        // owned: buffer_size bytes for receive_exact
    INT_S32 gathered;      // bytes held in buffer by receive_exact
    INT_U8* queued;        // owned: output waiting for flush_queue; null when empty
    INT_S16 queued_length; // at most 32767 bytes are queued per slot
};

// One listener or datagram entry: the sockets opened for one port.
struct TCPIP_PORT_ENTRY
{
    INT_S32* sockets;      // owned; null while the entry is free. -1 marks a place without a socket
    INT_S16 socket_count;
    INT_U16 port;          // kept after the entry is closed
};

struct TCPIP_STATE
{
    TCPIP_PORT_ENTRY* listeners;   // owned; null when listener_count is 0
    INT_U16 listener_count;
    TCPIP_PORT_ENTRY* datagrams;   // owned; null when datagram_count is 0
    INT_U16 datagram_count;
    TCPIP_SLOT* slots;             // owned; null when slot_count is 0
    INT_U16 slot_count;
};

class TCPIP
{
public:
    // A buffer size of 0 stops the program with library error 10, a failed
    // allocation with error 11. Each count stays below 32768.
    TCPIP(INT_U16 connection_slots, INT_U16 listener_entries, INT_U16 datagram_entries, INT_U16 buffer_size);
    // Closes every connection and socket and frees everything.
    ~TCPIP();

    TCPIP(const TCPIP&) = delete;
    TCPIP& operator=(const TCPIP&) = delete;

    // Connections. connect waits until the connection stands or fails, or the
    // connect time limit has passed (name lookup included), and returns the
    // slot, or -1.
    [[nodiscard]] INT_S16 connect(const char* host, INT_U16 port);
    // Bounds connect and the name lookups of parse_address (milliseconds;
    // TCPIP_CONNECT_TIME_LIMIT at construction). 0 takes only what is ready
    // at once.
    void set_connect_time_limit(INT_U32 limit_ms);
    // Accepts one pending connection into the lowest free slot; the outputs
    // are -1 and 0 when nothing was pending.
    bool accept(INT_S16* slot, INT_U16* port);
    bool is_connected(INT_S16 slot) const;
    // -1 closes every slot; other out-of-range numbers do nothing.
    void close_connection(INT_S16 slot);
    // Port 0 closes every entry.
    void close_listeners(INT_U16 port);
    void close_udp(INT_U16 port);
    // "address:port" of the peer in the peer text; empty when unknown.
    const char* peer_address(INT_S16 slot);

    // Sends every byte; a socket that stays busy past tcpip_send_time_limit,
    // or any other error, closes the slot and gives -2.
    INT_S32 send(INT_S16 slot, const void* bytes, INT_S32 length);
    // One attempt: the bytes taken, 0 when the socket would block.
    INT_S32 send_some(INT_S16 slot, const void* bytes, INT_S32 length);
    // Appends to the slot's queued output (nothing when it would pass 32767
    // bytes); flush_queue sends what each socket takes.
    void queue_send(INT_S16 slot, const void* bytes, INT_S32 length);
    void flush_queue();

    // One non-blocking receive: the byte count, 0 when nothing is waiting, -2
    // when the peer closed the connection (the slot is then free); errno is
    // then 0 for an orderly close and tells why otherwise (ECONNRESET, ...).
    INT_S32 receive(INT_S16 slot, void* buffer, INT_S32 length);
    // Gathers min(n, buffer size) bytes across calls; 0 until they are all
    // there, then copies them to destination and returns their count.
    INT_S32 receive_exact(INT_S16 slot, void* destination, INT_S32 n);

    // Ports.
    bool open_listen_port(INT_U16 port);
    bool open_datagram_port(INT_U16 port);
    // The first datagram waiting on any datagram entry, cut to length; 0 when
    // none. *sender points at the last-sender text.
    INT_S16 receive_datagram(void* buffer, INT_S32 length, const char** sender, INT_U16* sender_port,
                             INT_U16* local_port);
    // A null or empty address broadcasts to 255.255.255.255.
    void send_datagram(INT_U16 local_port, const void* bytes, INT_S32 length, const char* address,
                       INT_U16 destination_port);

    // Names and addresses. An address value is the IPv4 address in network
    // byte order: the first number of the dotted text is the lowest byte.
    const char* host_name();
    const char* resolve_host(const char* name);
    INT_U32 parse_address(const char* text);
    bool host_known(const char* text);
    const char* address_text(INT_U32 address);

    // Opens one socket of the given mode; on failure *descriptor is -1 and
    // nothing stays open.
    [[nodiscard]] bool open_socket(INT_S32* descriptor, INT_S32 mode, const char* host, INT_U16 port);
    // Shuts down and closes the socket in *descriptor (if any) and sets -1.
    void close_socket(INT_S32* descriptor);

    TCPIP_STATE* state;   // owned; null after destruction
    INT_U32 buffer_size;

private:
    TCPIP_SLOT* slot_at(INT_S16 slot) const;
    bool take_entry(TCPIP_PORT_ENTRY* table, INT_U16 count, INT_U16 port, INT_S16 places, TCPIP_PORT_ENTRY** entry);
    void close_entries(TCPIP_PORT_ENTRY* table, INT_U16 count, INT_U16 port);

    INT_U32 connect_time_limit;
};

// The connect time limit of a new object (milliseconds): far below the
// system's own SYN retries (over two minutes), which a full accept queue or
// a firewall that drops connection attempts would otherwise cost.
constexpr INT_U32 TCPIP_CONNECT_TIME_LIMIT = 10000;

// How long TCPIP::send keeps retrying a socket that would block before it
// gives the connection up (milliseconds; tests shorten it).
extern INT_U32 tcpip_send_time_limit;
// Local address (an address value) that listening and datagram sockets bind:
// 0, every interface, by default. Tests bind loopback only.
extern INT_U32 tcpip_bind_address;

// Resolves name to its first IPv4 address as dotted text, giving up after
// timeout_ms so a slow resolver cannot stall the caller. Thread-safe; output
// receives an empty text on failure.
bool resolve_host_within(const char* name, char* output, size_t output_size, INT_U32 timeout_ms);

// The process-wide object made at start-up: one connection slot and a
// 2048-byte buffer, built on first use and destroyed at exit.
TCPIP* global_tcpip();
