// Sockets on the loopback interface only.
#include "platform/linux/tcpip.h"

#include "core/seams.h"
#include "loopback_listeners.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The dotted loopback text passed to connect and to send_datagram.
const char* LOOPBACK = "127.0.0.1";

// A port that was free on loopback a moment ago.
INT_U16 free_port(int type = SOCK_STREAM)
{
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The port
    // is free only until someone binds it, and errors go unchecked.
    int probe = socket(AF_INET, type, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Polls until done() or two seconds have passed.
bool eventually(const std::function<bool()>& done)
{
    // A final check after the deadline counts a condition that became true during the last sleep.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < limit) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class TCPIP_TEST : public ::testing::Test
{
protected:
    // Listeners bind only to loopback, in network byte order. The destructor restores a bind
    // address of 0 and a send time limit of 5000, undoing a test that lowered the limit to 200.
    TCPIP_TEST() { tcpip_bind_address = htonl(INADDR_LOOPBACK); }
    ~TCPIP_TEST() override
    {
        tcpip_bind_address = 0;
        tcpip_send_time_limit = 5000;
    }

    // A connection from client slot to a server slot through a fresh port.
    void connect_pair(TCPIP& server, TCPIP& client, INT_S16* server_slot, INT_S16* client_slot)
    {
        INT_U16 port = free_port();
        // A fatal assertion here only leaves this helper; the caller goes on with the slots as
        // they stand.
        ASSERT_TRUE(server.open_listen_port(port));
        *client_slot = client.connect(LOOPBACK, port);
        ASSERT_GE(*client_slot, 0);
        INT_U16 accepted_port = 0;
        // accept returns false until the handshake reaches the listener, so it is polled;
        // accepted_port names the listening port the connection came through.
        ASSERT_TRUE(eventually([&] { return server.accept(server_slot, &accepted_port); }));
        EXPECT_EQ(accepted_port, port);
    }

    // A connection from a client slot to a plain socket taken from listener.
    void connect_plain(const LOOPBACK_LISTENER& listener, TCPIP& client, INT_S16* slot, int* connection)
    {
        *slot = client.connect(LOOPBACK, listener.port);
        ASSERT_GE(*slot, 0);
        *connection = accept(listener.fd, nullptr, nullptr);
        ASSERT_GE(*connection, 0);
    }

    // Receives exactly length bytes (within the polling limit).
    std::string receive_text(TCPIP& sockets, INT_S16 slot, size_t length)
    {
        std::string text;
        eventually([&] {
            char chunk[4096];
            // Asks for at most the bytes still missing, so it never consumes data meant for a
            // later check.
            INT_S32 got = sockets.receive(slot, chunk, static_cast<INT_S32>(std::min(sizeof chunk, length - text.size())));
            if (got > 0)
                text.append(chunk, static_cast<size_t>(got));
            // A negative result also stops the loop; the possibly short text is returned for the
            // caller's comparison to reveal.
            return text.size() >= length || got < 0;
        });
        return text;
    }
};

} // namespace

TEST_F(TCPIP_TEST, connect_accept_send_and_receive_between_two_objects)
{
    // The constructor arguments are slot count, listener count, datagram count and buffer size, as
    // tables_follow_the_counts shows.
    TCPIP server(2, 1, 0, 2048);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 server_slot = -1, client_slot = -1;
    connect_pair(server, client, &server_slot, &client_slot);
    // The first accepted connection on an empty table takes slot 0.
    EXPECT_EQ(server_slot, 0);
    EXPECT_TRUE(server.is_connected(server_slot));
    EXPECT_TRUE(client.is_connected(client_slot));

    EXPECT_EQ(client.send(client_slot, "hello", 5), 5);
    EXPECT_EQ(receive_text(server, server_slot, 5), "hello");
    EXPECT_EQ(server.send(server_slot, "back", 4), 4);
    EXPECT_EQ(receive_text(client, client_slot, 4), "back");

    // The peer text names the client's loopback address and its port.
    std::string peer = server.peer_address(server_slot);
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
    EXPECT_NE(peer, "127.0.0.1:0");
    EXPECT_EQ(std::string(server.peer_address(1)), "");   // a free slot
    EXPECT_EQ(std::string(server.peer_address(7)), "");   // no such slot

    // Nothing waiting: 0, and the slot stays connected.
    char byte;
    // With nothing waiting, receive returns 0, not an error, and leaves the connection open.
    EXPECT_EQ(server.receive(server_slot, &byte, 1), 0);
    EXPECT_TRUE(server.is_connected(server_slot));
}

// Any call on a slot that is not open returns -1, whether the slot is free, negative or past the
// table; close_connection ignores such slots.
TEST_F(TCPIP_TEST, arguments_that_name_no_open_slot_or_no_data)
{
    TCPIP sockets(2, 0, 0, 64);
    char buffer[8] = {};
    struct CASE
    {
        const char* name;
        std::function<INT_S32()> call;
    } cases[] = {
        {"send on a free slot", [&] { return sockets.send(0, "x", 1); }},
        {"send on a negative slot", [&] { return sockets.send(-1, "x", 1); }},
        {"send beyond the slots", [&] { return sockets.send(2, "x", 1); }},
        {"send_some on a free slot", [&] { return sockets.send_some(1, "x", 1); }},
        {"receive on a free slot", [&] { return sockets.receive(0, buffer, 1); }},
        {"receive_exact on a free slot", [&] { return sockets.receive_exact(0, buffer, 1); }},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.call(), -1) << c.name;
    EXPECT_FALSE(sockets.is_connected(0));
    EXPECT_FALSE(sockets.is_connected(-3));
    sockets.close_connection(-2);   // does nothing
    sockets.close_connection(9);
}

// A null buffer or a zero or negative length gives -1 without touching the connection, so both
// sides stay connected.
TEST_F(TCPIP_TEST, bad_data_on_an_open_slot)
{
    TCPIP server(1, 1, 0, 2048);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 server_slot = -1, client_slot = -1;
    connect_pair(server, client, &server_slot, &client_slot);
    char buffer[4];
    EXPECT_EQ(client.send(client_slot, nullptr, 3), -1);
    EXPECT_EQ(client.send(client_slot, "abc", 0), -1);
    EXPECT_EQ(client.send_some(client_slot, "abc", -1), -1);
    EXPECT_EQ(server.receive(server_slot, nullptr, 4), -1);
    EXPECT_EQ(server.receive(server_slot, buffer, 0), -1);
    EXPECT_EQ(server.receive_exact(server_slot, buffer, 0), -1);
    EXPECT_TRUE(client.is_connected(client_slot));
    EXPECT_TRUE(server.is_connected(server_slot));
}

TEST_F(TCPIP_TEST, a_closed_peer_gives_minus_two_once_then_the_slot_is_free)
{
    TCPIP server(1, 1, 0, 2048);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 server_slot = -1, client_slot = -1;
    connect_pair(server, client, &server_slot, &client_slot);
    client.close_connection(client_slot);
    EXPECT_FALSE(client.is_connected(client_slot));

    char buffer[16];
    INT_S32 result = 0;
    // The peer's close arrives asynchronously, so receive is polled until it returns something
    // other than 0.
    ASSERT_TRUE(eventually([&] { return (result = server.receive(server_slot, buffer, sizeof buffer)) != 0; }));
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(server.is_connected(server_slot));
    // The -2 is reported once and frees the slot, after which the slot counts as free and gives
    // -1.
    EXPECT_EQ(server.receive(server_slot, buffer, sizeof buffer), -1);
}

// receive_exact returns 0 while bytes are still being gathered in the slot's buffer, then the full
// count once they are complete, and resets gathered to 0.
TEST_F(TCPIP_TEST, receive_exact_gathers_across_calls)
{
    // A request above the buffer size yields one buffer's worth, 2048 of the 5000 bytes; extra
    // arrivals stay in the socket for the next call.
    struct CASE
    {
        const char* name;
        INT_U16 buffer_size;
        INT_S32 asked;
        std::vector<size_t> pieces;
        INT_S32 result;   // once everything sent has arrived
    } cases[] = {
        {"six bytes as two and four", 2048, 6, {2, 4}, 6},
        {"larger than the buffer yields one buffer-full", 2048, 5000, {5000}, 2048},
        {"a longer arrival leaves the rest for the next message", 64, 3, {10}, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TCPIP server(1, 1, 0, c.buffer_size);
        TCPIP client(1, 0, 0, 2048);
        INT_S16 server_slot = -1, client_slot = -1;
        connect_pair(server, client, &server_slot, &client_slot);

        std::string sent;
        for (size_t index = 0; index < c.pieces.size(); ++index) {
            std::string piece;
            for (size_t byte = 0; byte < c.pieces[index]; ++byte)
                piece += static_cast<char>('a' + (sent.size() + byte) % 26);
            ASSERT_EQ(client.send(client_slot, piece.data(), static_cast<INT_S32>(piece.size())),
                      static_cast<INT_S32>(piece.size()));
            sent += piece;
            if (index + 1 < c.pieces.size()) {
                // The piece is gathered, but the message is not complete yet.
                std::vector<char> destination(static_cast<size_t>(c.asked));
                ASSERT_TRUE(eventually([&] {
                    EXPECT_EQ(server.receive_exact(server_slot, destination.data(), c.asked), 0);
                    // The loop waits until everything sent so far has been gathered, and every
                    // call meanwhile must still return 0.
                    return server.state->slots[server_slot].gathered == static_cast<INT_S32>(sent.size());
                }));
            }
        }
        std::vector<char> destination(static_cast<size_t>(c.asked));
        INT_S32 result = 0;
        ASSERT_TRUE(eventually(
            [&] { return (result = server.receive_exact(server_slot, destination.data(), c.asked)) != 0; }));
        ASSERT_EQ(result, c.result);
        EXPECT_EQ(std::string(destination.data(), static_cast<size_t>(result)), sent.substr(0, static_cast<size_t>(result)));
        EXPECT_EQ(server.state->slots[server_slot].gathered, 0);
    }
}

TEST_F(TCPIP_TEST, queued_output_is_flushed_in_order_and_bounded)
{
    TCPIP server(1, 1, 0, 2048);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 server_slot = -1, client_slot = -1;
    connect_pair(server, client, &server_slot, &client_slot);

    // Queued pieces are appended in order, and a null or zero-length piece is ignored, so two
    // valid pieces give 6 bytes.
    client.queue_send(client_slot, "abc", 3);
    client.queue_send(client_slot, "def", 3);
    client.queue_send(client_slot, nullptr, 3);
    client.queue_send(client_slot, "xyz", 0);
    EXPECT_EQ(client.state->slots[client_slot].queued_length, 6);
    // Flushing sends the queue and frees it, leaving queued null and the length 0.
    client.flush_queue();
    EXPECT_EQ(client.state->slots[client_slot].queued_length, 0);
    EXPECT_EQ(client.state->slots[client_slot].queued, nullptr);
    EXPECT_EQ(receive_text(server, server_slot, 6), "abcdef");

    // The queue holds at most 32767 bytes: a piece that would pass that is dropped.
    std::string big(32760, 'q');
    // A piece that would take the queue past 32767 is dropped whole. For example, 32760 + 8 =
    // 32768 is refused, but 32760 + 7 fills it to exactly 32767.
    client.queue_send(client_slot, big.data(), static_cast<INT_S32>(big.size()));
    client.queue_send(client_slot, "12345678", 8);
    EXPECT_EQ(client.state->slots[client_slot].queued_length, 32760);
    client.queue_send(client_slot, "1234567", 7);
    EXPECT_EQ(client.state->slots[client_slot].queued_length, 32767);

    // Closing discards the queue.
    client.close_connection(client_slot);
    EXPECT_EQ(client.state->slots[client_slot].queued_length, 0);
    EXPECT_EQ(client.state->slots[client_slot].queued, nullptr);
}

TEST_F(TCPIP_TEST, AcceptedPeerGetsNothingQueuedForThePreviousPeer)
{
    TCPIP server(1, 1, 0, 2048);
    TCPIP first(1, 0, 0, 2048);
    INT_S16 server_slot = -1, first_slot = -1;
    connect_pair(server, first, &server_slot, &first_slot);
    // Output queued for the first peer, which then goes away: the broken
    // receive frees the slot without a close_connection.
    server.queue_send(server_slot, "secret", 6);
    first.close_connection(first_slot);
    char buffer[16];
    ASSERT_TRUE(eventually([&] { return server.receive(server_slot, buffer, sizeof buffer) == -2; }));

    TCPIP second(1, 0, 0, 2048);
    // The listener entry keeps its port after accepting, so the second client can reach the same
    // listener.
    INT_U16 port = server.state->listeners[0].port;
    INT_S16 second_slot = second.connect(LOOPBACK, port);
    ASSERT_GE(second_slot, 0);
    INT_S16 reused = -1;
    // accept also takes a null port pointer.
    ASSERT_TRUE(eventually([&] { return server.accept(&reused, nullptr); }));
    // The freed slot is reused for the new peer, and it must start with an empty queue, so the old
    // "secret" bytes can never reach the second client.
    ASSERT_EQ(reused, server_slot);
    EXPECT_EQ(server.state->slots[reused].queued_length, 0);
    EXPECT_EQ(server.state->slots[reused].queued, nullptr);
    server.flush_queue();
    server.queue_send(reused, "own", 3);
    server.flush_queue();
    // The first flush has nothing to send, so "own" must be the first three bytes the second
    // client receives.
    EXPECT_EQ(receive_text(second, second_slot, 3), "own");
}

TEST_F(TCPIP_TEST, a_peer_that_stops_reading_ends_send_after_the_time_limit)
{
    TCPIP server(1, 1, 0, 2048);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 server_slot = -1, client_slot = -1;
    connect_pair(server, client, &server_slot, &client_slot);
    // The server never reads, so 16 MB cannot fit in the socket buffers; send must give up after
    // this limit, return -2 and free the slot.
    tcpip_send_time_limit = 200;
    std::vector<char> lots(16 * 1024 * 1024, 'z');
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.send(client_slot, lots.data(), static_cast<INT_S32>(lots.size())), -2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(client.is_connected(client_slot));
}

TEST_F(TCPIP_TEST, sending_to_a_vanished_peer_breaks_the_connection_without_a_signal)
{
    TCPIP server(1, 1, 0, 2048);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 server_slot = -1, client_slot = -1;
    connect_pair(server, client, &server_slot, &client_slot);
    // After the server closes, the client's writes soon meet a reset.
    server.close_connection(server_slot);
    // The first sends may still be taken; a later one finds the reset. A
    // broken-pipe signal would end this test program.
    std::vector<char> data(4096, 'x');
    INT_S32 result = 0;
    // Sends are repeated until one fails, since the first may still be accepted by the local
    // buffers.
    ASSERT_TRUE(eventually([&] { return (result = client.send(client_slot, data.data(), 4096)) < 0; }));
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(client.is_connected(client_slot));
}

TEST_F(TCPIP_TEST, accept_without_a_free_slot)
{
    // No slots at all: connect fails at once, accept closes what it takes.
    TCPIP none(0, 1, 0, 2048);
    EXPECT_EQ(none.connect(LOOPBACK, 1), -1);
    INT_U16 port = free_port();
    ASSERT_TRUE(none.open_listen_port(port));
    TCPIP client(1, 0, 0, 2048);
    INT_S16 client_slot = client.connect(LOOPBACK, port);
    ASSERT_GE(client_slot, 0);
    INT_S16 slot = 5;
    INT_U16 accepted_port = 5;
    auto accepted_and_closed = [&] {
        // slot and accepted_port start at 5 so that the test can see accept overwrite them with -1
        // and 0 even when it fails.
        EXPECT_FALSE(none.accept(&slot, &accepted_port));
        EXPECT_EQ(slot, -1);
        EXPECT_EQ(accepted_port, 0);
        char byte;
        // The client sees -2 once the server's side has closed the connection it took.
        return client.receive(client_slot, &byte, 1) == -2;
    };
    EXPECT_TRUE(eventually(accepted_and_closed));
}

TEST_F(TCPIP_TEST, the_first_listener_in_table_order_gets_the_only_free_slot)
{
    TCPIP server(1, 2, 0, 2048);
    INT_U16 first = free_port();
    INT_U16 second = free_port();
    ASSERT_NE(first, second);
    ASSERT_TRUE(server.open_listen_port(first));
    ASSERT_TRUE(server.open_listen_port(second));
    // Both listener entries are in use, so a third port cannot be opened.
    EXPECT_FALSE(server.open_listen_port(free_port()));   // both entries taken

    TCPIP clients(2, 0, 0, 2048);
    INT_S16 to_second = clients.connect(LOOPBACK, second);   // connects first
    INT_S16 to_first = clients.connect(LOOPBACK, first);
    ASSERT_GE(to_second, 0);
    ASSERT_GE(to_first, 0);
    // Wait until both handshakes are complete, then accept.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    INT_S16 slot = -1;
    INT_U16 port = 0;
    ASSERT_TRUE(server.accept(&slot, &port));
    EXPECT_EQ(slot, 0);
    // The connection to the second port came first, yet accept serves the first listener in table
    // order and gets the only free slot.
    EXPECT_EQ(port, first);

    // The other connection is still pending; with the slot freed it is next.
    server.close_connection(0);
    ASSERT_TRUE(eventually([&] { return server.accept(&slot, &port); }));
    EXPECT_EQ(port, second);

    // Closing the listeners of one port, then of all.
    server.close_listeners(first);
    EXPECT_EQ(server.state->listeners[0].sockets, nullptr);
    EXPECT_EQ(server.state->listeners[0].port, first);
    EXPECT_NE(server.state->listeners[1].sockets, nullptr);
    server.close_listeners(0);
    EXPECT_EQ(server.state->listeners[1].sockets, nullptr);
    // With no listener left, a new connection to that port is refused.
    EXPECT_EQ(clients.connect(LOOPBACK, second), -1);
}

TEST_F(TCPIP_TEST, connect_fails_without_a_listener)
{
    TCPIP client(1, 0, 0, 2048);
    EXPECT_EQ(client.connect(LOOPBACK, free_port()), -1);
    EXPECT_EQ(client.connect(nullptr, 80), -1);
    EXPECT_EQ(client.connect("0.0.0.0", 80), -1);
    EXPECT_FALSE(client.is_connected(0));
}

TEST_F(TCPIP_TEST, connect_gives_up_on_a_server_that_never_answers_within_its_time_limit)
{
    FULL_LISTENER busy;
    // connect can only hang against this listener if it reports full, so the test requires that
    // first.
    ASSERT_TRUE(busy.full);
    TCPIP client(1, 0, 0, 2048);
    client.set_connect_time_limit(500);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.connect(LOOPBACK, busy.port()), -1);
    // With the limit set to 500, connect must give up well within 2.5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_FALSE(client.is_connected(0));

    // The slot is free again for a server that answers.
    TCPIP server(1, 1, 0, 2048);
    INT_U16 port = free_port();
    ASSERT_TRUE(server.open_listen_port(port));
    // The failed attempt left slot 0 free, so the next connection takes slot 0.
    EXPECT_EQ(client.connect(LOOPBACK, port), 0);
}

TEST_F(TCPIP_TEST, a_large_transfer_arrives_in_full_through_a_small_buffer)
{
    // The object's 2048-byte buffer size must not starve the connection.
    LOOPBACK_LISTENER listener(4);
    TCPIP client(1, 0, 0, 2048);
    INT_S16 slot = -1;
    int connection = -1;
    ASSERT_NO_FATAL_FAILURE(connect_plain(listener, client, &slot, &connection));
    std::string sent(300000, 'b');
    for (size_t index = 0; index < sent.size(); ++index)
        sent[index] = static_cast<char>('a' + index % 26);
    std::thread sender([&] {
        // MSG_NOSIGNAL keeps a closed client from raising SIGPIPE in the test process. Closing
        // after the send gives the client -2 once every byte is read.
        send(connection, sent.data(), sent.size(), MSG_NOSIGNAL);
        close(connection);
    });
    std::string received;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.size() < sent.size() && std::chrono::steady_clock::now() < limit) {
        char chunk[4096];
        INT_S32 got = client.receive(slot, chunk, sizeof chunk);
        if (got < 0)
            break;
        received.append(chunk, static_cast<size_t>(got));
        // 0 means nothing has arrived yet, so the loop sleeps briefly instead of spinning; a
        // negative result ends it.
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Closing the slot before join makes a sender still blocked in send fail, so the join cannot
    // hang.
    client.close_connection(slot);
    sender.join();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

TEST_F(TCPIP_TEST, errno_tells_a_closed_connection_from_a_broken_one)
{
    struct CASE
    {
        const char* name;
        bool reset;
        int error;
    } cases[] = {
        {"closed in order", false, 0},
        {"reset", true, ECONNRESET},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        LOOPBACK_LISTENER listener(4);
        TCPIP client(1, 0, 0, 2048);
        INT_S16 slot = -1;
        int connection = -1;
        ASSERT_NO_FATAL_FAILURE(connect_plain(listener, client, &slot, &connection));
        if (c.reset) {
            // Lingering with a zero timeout makes close send a reset instead of an orderly
            // shutdown, so the two cases reach the client differently.
            linger abort_on_close = {1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        }
        close(connection);
        char buffer[16];
        INT_S32 result = 0;
        int error = -1;
        ASSERT_TRUE(eventually([&] {
            // errno is preset to EAGAIN, so the value read afterwards shows what receive itself
            // left there: 0 after an orderly close, ECONNRESET after a reset.
            errno = EAGAIN;
            result = client.receive(slot, buffer, sizeof buffer);
            error = errno;
            return result != 0;
        }));
        EXPECT_EQ(result, -2);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(client.is_connected(slot));
    }
}

TEST_F(TCPIP_TEST, datagrams_on_loopback)
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The host name must resolve locally (it is in /etc/hosts on test machines).
    TCPIP probe(0, 0, 1, 2048);
    // Host names that do not resolve come back as empty text, and the test skips.
    if (probe.resolve_host(host)[0] == '\0')
        GTEST_SKIP() << "the host name does not resolve";

    TCPIP sender(0, 0, 1, 2048);
    TCPIP receiver(0, 0, 1, 2048);
    INT_U16 sender_port = free_port(SOCK_DGRAM);
    INT_U16 receiver_port = free_port(SOCK_DGRAM);
    ASSERT_TRUE(sender.open_datagram_port(sender_port));
    ASSERT_TRUE(receiver.open_datagram_port(receiver_port));
    // Created with one datagram entry, the receiver cannot open a second port.
    EXPECT_FALSE(receiver.open_datagram_port(free_port(SOCK_DGRAM)));   // its one entry is taken

    char buffer[16];
    const char* from = nullptr;
    INT_U16 from_port = 0, local_port = 0;
    // With nothing waiting, receive_datagram returns 0 yet still sets from to a non-null text.
    EXPECT_EQ(receiver.receive_datagram(buffer, sizeof buffer, &from, &from_port, &local_port), 0);
    EXPECT_NE(from, nullptr);

    // Only sockets of the named local port send.
    sender.send_datagram(static_cast<INT_U16>(sender_port + 1), "lost", 4, LOOPBACK, receiver_port);
    sender.send_datagram(sender_port, "ping", 4, LOOPBACK, receiver_port);
    INT_S16 got = 0;
    ASSERT_TRUE(eventually(
        [&] { return (got = receiver.receive_datagram(buffer, sizeof buffer, &from, &from_port, &local_port)) != 0; }));
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_STREQ(from, "127.0.0.1");
    EXPECT_EQ(from_port, sender_port);
    EXPECT_EQ(local_port, receiver_port);

    // A longer datagram is cut to the length asked for.
    sender.send_datagram(sender_port, "abcdefgh", 8, LOOPBACK, receiver_port);
    ASSERT_TRUE(eventually([&] { return (got = receiver.receive_datagram(buffer, 3, &from, &from_port, &local_port)) != 0; }));
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // A null buffer gives 0.
    EXPECT_EQ(receiver.receive_datagram(nullptr, 8, &from, &from_port, &local_port), 0);

    // close_udp clears the entry's sockets, after which receiving gives 0.
    receiver.close_udp(receiver_port);
    EXPECT_EQ(receiver.state->datagrams[0].sockets, nullptr);
    EXPECT_EQ(receiver.receive_datagram(buffer, sizeof buffer, &from, &from_port, &local_port), 0);
}

// parse_address returns the address with its first dotted number in the lowest byte in memory. An
// octet above 255 gives 0, and a name such as localhost is resolved.
TEST(TCPIP_ADDRESSES, dotted_texts_and_address_values)
{
    TCPIP sockets(1, 0, 0, 64);
    struct CASE
    {
        const char* text;
        INT_U8 bytes[4];   // lowest byte first; all zero for 0
    } cases[] = {
        {"10.0.0.1", {10, 0, 0, 1}},
        {"127.0.0.1", {127, 0, 0, 1}},
        {"255.255.255.255", {255, 255, 255, 255}},
        {"256.1.1.1", {0, 0, 0, 0}},
        {"1.2.3.1000", {0, 0, 0, 0}},
        {"localhost", {127, 0, 0, 1}},
    };
    for (const CASE& c : cases) {
        INT_U32 value = sockets.parse_address(c.text);
        INT_U8 bytes[4];
        memcpy(bytes, &value, 4);
        EXPECT_EQ(std::vector<int>(bytes, bytes + 4), std::vector<int>(c.bytes, c.bytes + 4)) << c.text;
    }
    // address_text turns the value back into the same dotted text, and resolve_host of null gives
    // an empty string.
    EXPECT_EQ(sockets.parse_address(nullptr), 0u);
    EXPECT_STREQ(sockets.address_text(sockets.parse_address("10.0.0.1")), "10.0.0.1");
    EXPECT_STREQ(sockets.resolve_host("localhost"), "127.0.0.1");
    EXPECT_STREQ(sockets.resolve_host(nullptr), "");
    EXPECT_TRUE(sockets.host_known("127.0.0.1"));

    char output[20];
    EXPECT_TRUE(resolve_host_within("localhost", output, sizeof output, 2000));
    EXPECT_STREQ(output, "127.0.0.1");
    // An empty name fails and leaves the output as an empty string.
    EXPECT_FALSE(resolve_host_within("", output, sizeof output, 2000));
    EXPECT_STREQ(output, "");
}

TEST(TCPIP_CONSTRUCTION, a_buffer_size_of_zero_is_a_fatal_error)
{
    // EXPECT_EXIT runs the block in a child process. The message_box seam is replaced with a no-op
    // so that the fatal error exits with code 255 without showing anything.
    EXPECT_EXIT(
        {
            marn_seams.message_box = [](const char*, const char*) {};
            TCPIP sockets(1, 0, 0, 0);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST(TCPIP_CONSTRUCTION, tables_follow_the_counts)
{
    // Arguments 3, 0, 2 and 100 become three slots, no listener table, two datagram entries and a
    // 100-byte buffer.
    std::unique_ptr<TCPIP> sockets(new TCPIP(3, 0, 2, 100));
    ASSERT_NE(sockets->state, nullptr);
    EXPECT_EQ(sockets->buffer_size, 100u);
    EXPECT_EQ(sockets->state->listeners, nullptr);
    EXPECT_EQ(sockets->state->listener_count, 0);
    EXPECT_EQ(sockets->state->datagram_count, 2);
    ASSERT_EQ(sockets->state->slot_count, 3);
    // Every slot starts with no socket (-1) but already owns its receive buffer.
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(sockets->state->slots[slot].socket, -1);
        EXPECT_NE(sockets->state->slots[slot].buffer, nullptr);
    }
}
