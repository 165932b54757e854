// The HTTP client against a small server on loopback.
#include "platform/linux/http.h"

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/marn_string.h"
#include "core/seams.h"
#include "loopback_listeners.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One chunk of the server's reply; an empty chunk sends nothing but still waits its delay, which
// lets a case pause before the server ends the exchange.
struct PIECE
{
    std::string bytes;
    int delay_ms;   // before sending
};

// How the server ends the exchange after its pieces.
enum END
{
    CLOSES,       // closes the connection in order
    HOLDS,        // holds it until the client goes
    RESETS,       // aborts it (SO_LINGER 0)
    NEVER_READS   // reads no request and sends nothing; holds it
};

// Accepts one connection on 127.0.0.1, keeps the request, answers with the
// pieces and then ends as told.
class TEST_SERVER
{
public:
    // The constructor body starts the worker only after every member exists, so `serve` always
    // sees the listener and pieces in place; `port` is copied from the listener so `url` can be
    // built before any connection arrives.
    TEST_SERVER(std::vector<PIECE> pieces, END end) : pieces(std::move(pieces)), end(end)
    {
        port = listener.port;
        worker = std::thread([this] { serve(); });
    }
    // Setting `stop` before `join` makes every wait in `serve` give up within about 10 ms, so a
    // test that finishes early never blocks for the full 5 s accept wait or the 10 s hold.
    ~TEST_SERVER()
    {
        stop = true;
        worker.join();
    }
    TEST_SERVER(const TEST_SERVER&) = delete;
    TEST_SERVER& operator=(const TEST_SERVER&) = delete;

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    INT_U16 port = 0;
    // Written only by the worker thread; tests read it after the request returns, by which point
    // the server has finished reading it.
    std::string request;
    // Set once a connection is accepted; tests of refused URLs check that it stays false.
    std::atomic<bool> connected{false};

private:
    // Polls in 10 ms slices so that `stop` is noticed quickly. It returns true as soon as poll
    // reports the descriptor, and poll also reports end of stream and errors, so a recv after it
    // may return 0 or less. It returns false on timeout or when stopped.
    bool wait_readable(int fd, int limit_ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (!stop && std::chrono::steady_clock::now() < end) {
            pollfd ready = {fd, POLLIN, 0};
            if (poll(&ready, 1, 10) > 0)
                return true;
        }
        return false;
    }

    // Runs once on the worker thread: wait for one connection, read the whole request, send the
    // pieces with their delays, then close, reset or hold as `end` says.
    void serve()
    {
        if (!wait_readable(listener.fd, 5000))
            return;
        int connection = accept(listener.fd, nullptr, nullptr);
        if (connection < 0)
            return;
        connected = true;
        // With NEVER_READS the client's request is never drained, so a large POST can block the
        // client's send. Only the destructor sets `stop`, so the connection stays open until the
        // test is done.
        if (end == NEVER_READS) {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            close(connection);
            return;
        }
        // The request: the header block, then as many body bytes as it announces.
        size_t wanted = std::string::npos;
        // Stops when the announced length is reached, when nothing arrives for 2 s, or when the
        // client closes or fails. Until the header block is complete, `wanted` stays npos, so
        // reading goes on.
        while (request.size() < wanted && wait_readable(connection, 2000)) {
            char chunk[1024];
            ssize_t got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            request.append(chunk, static_cast<size_t>(got));
            // This local `end` hides the member `end` only inside the loop; the checks after the
            // loop still see the member.
            size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                size_t length_at = request.find("Content-Length: ");
                // Example: if "\r\n\r\n" starts at index 60 and "Content-Length: 9" appears before
                // it, then wanted = 60 + 4 + 9 = 73. A Content-Length found only inside the body
                // is ignored, and the server then waits for the header block alone.
                wanted = end + 4 + (length_at < end ? std::stoul(request.substr(length_at + 16)) : 0);
            }
        }
        for (const PIECE& piece : pieces) {
            // Each delay counts from when the previous piece was sent, not from the start.
            // Sleeping in 1 ms steps lets `stop` cut a long delay short.
            auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(piece.delay_ms);
            while (!stop && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // MSG_NOSIGNAL keeps a send to a client that has already gone from raising SIGPIPE in
            // the test process. The result is ignored, so a client that closes early just loses
            // the rest.
            send(connection, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL);
        }
        if (end == RESETS) {
            // A linger time of zero makes the close that follows abort the connection with a reset
            // instead of an orderly close.
            linger abort_on_close = {1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        }
        if (end == HOLDS) {
            // Hold the connection until the client closes it.
            while (wait_readable(connection, 10000)) {
                char chunk[256];
                if (recv(connection, chunk, sizeof chunk, 0) <= 0)
                    break;
            }
        }
        close(connection);
    }

    std::vector<PIECE> pieces;
    END end;
    LOOPBACK_LISTENER listener{4};
    std::atomic<bool> stop{false};
    std::thread worker;
};

// Runs the request with the trace stream writing to the console and keeps
// what it wrote.
class HTTP_TEST : public ::testing::Test
{
protected:
    // `tree` is declared before `scope`, so it is built first and can be handed to the seam scope.
    HTTP_TEST() : scope(tree)
    {
        // The caller's flags are saved and restored in the destructor, so a test that changes
        // them, as the large-reply test does, affects no later test.
        saved_flags = http_trace_stream()->flags;
        http_trace_stream()->flags = DEBUG_WRITE_TO_CONSOLE;
    }
    ~HTTP_TEST() override { http_trace_stream()->flags = saved_flags; }

    std::string request(const std::string& url, const char* body = nullptr, INT_S16 limit = 3000,
                        const char* user = nullptr, const char* password = nullptr)
    {
        return request_raw(url.c_str(), body, limit, user, password);
    }
    std::string request_raw(const char* url, const char* body, INT_S16 limit, const char* user, const char* password)
    {
        // Capturing stdout around only the call leaves `trace` holding exactly what this one
        // request printed.
        testing::internal::CaptureStdout();
        MARN_STRING& reply = http_request(url, body, limit, user, password);
        trace = testing::internal::GetCapturedStdout();
        // The request must return the shared reply object itself. A null `text` becomes "", so an
        // empty reply and no reply compare the same.
        EXPECT_EQ(&reply, &http_reply());
        return reply.text != nullptr ? reply.text : "";
    }

    TEMP_TREE tree;
    SEAM_SCOPE scope;
    INT_U16 saved_flags = 0;
    std::string trace;
};

// It ends after one header line with no blank line, so each reply appends its own Content-Length
// and "\r\n\r\n", or just "\r\n" to have no length.
const std::string OK_HEADER = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";

} // namespace

TEST_F(HTTP_TEST, request_lines_follow_the_url_body_and_credentials)
{
    struct CASE
    {
        const char* name;
        std::string path;
        const char* body;
        const char* user;
        const char* password;
        std::string first_line;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"get with a query", "/path?a=1", nullptr, nullptr, nullptr, "GET /path?a=1 HTTP/1.0\r\n",
         {"\r\nHost: 127.0.0.1\r\n", "\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n",
          "\r\nUser-Agent: M.A.R.N. Ltd Browser (compatible; MSIE 5.01; Windows NT 5.0)\r\n"},
         {"Authorization", "Content-Type"}},
        {"no path means /", "", nullptr, nullptr, nullptr, "GET / HTTP/1.0\r\n", {"\r\nHost: 127.0.0.1\r\n"}, {}},
        {"post", "/form", "a=1&b=two", nullptr, nullptr, "POST /form HTTP/1.0\r\n",
         {"\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\na=1&b=two"},
         {"Authorization"}},
        {"basic authentication", "/", nullptr, "user", "pass", "GET / HTTP/1.0\r\n",
         {"\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"}, {}},
        {"only a user name", "/", nullptr, "user", nullptr, "GET / HTTP/1.0\r\n", {}, {"Authorization"}},
        {"only a password", "/", nullptr, nullptr, "pass", "GET / HTTP/1.0\r\n", {}, {"Authorization"}},
    };
    // Each case gets a fresh server because a TEST_SERVER accepts only one connection.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEST_SERVER server({{OK_HEADER + "Content-Length: 2\r\n\r\nok", 0}}, CLOSES);
        EXPECT_EQ(request(server.url(c.path), c.body, 3000, c.user, c.password), "ok");
        std::string sent = server.request;
        // `rfind(x, 0) == 0` tests that the request starts with the expected request line.
        EXPECT_EQ(sent.rfind(c.first_line, 0), 0u) << sent;
        EXPECT_NE(sent.find("\r\n\r\n"), std::string::npos);
        for (const std::string& text : c.present)
            EXPECT_NE(sent.find(text), std::string::npos) << text << " in " << sent;
        for (const std::string& text : c.absent)
            EXPECT_EQ(sent.find(text), std::string::npos)
                << text << " in " << sent;
    }
}

// The header reaches the server in full, but the console trace replaces its value with "<hidden>".
TEST_F(HTTP_TEST, credentials_are_sent_but_never_traced)
{
    TEST_SERVER server({{OK_HEADER + "Content-Length: 2\r\n\r\nok", 0}}, CLOSES);
    request(server.url(), nullptr, 3000, "user", "secret-password");
    // base64 of "user:secret-password"
    const std::string encoded = "dXNlcjpzZWNyZXQtcGFzc3dvcmQ=";
    EXPECT_NE(server.request.find("Authorization: Basic " + encoded + "\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Sending:\nGET / HTTP/1.0\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\r\nAuthorization: <hidden>\r\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(encoded), std::string::npos) << trace;
    EXPECT_EQ(trace.find("secret-password"), std::string::npos);
}

TEST_F(HTTP_TEST, TraceMasksTheAuthorizationHeaderNotTheSameTextElsewhere)
{
    // The path and the body carry the header's text; only the header line is
    // masked, and the credentials never show.
    const char* path = "/Authorization: Basic x";
    // Giving a body makes this a POST, so the body's copy of the text shows after the blank line
    // of the traced request.
    const char* body = "note=Authorization: Basic y";
    TEST_SERVER server({{OK_HEADER + "Content-Length: 2\r\n\r\nok", 0}}, CLOSES);
    request(server.url(path), body, 3000, "user", "secret-password");
    const std::string encoded = "dXNlcjpzZWNyZXQtcGFzc3dvcmQ=";
    EXPECT_NE(server.request.find("\r\nAuthorization: Basic " + encoded + "\r\n"), std::string::npos);
    EXPECT_EQ(trace.find(encoded), std::string::npos) << trace;
    EXPECT_NE(trace.find(std::string("POST ") + path + " HTTP/1.0\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\r\nAuthorization: <hidden>\r\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(std::string("\r\n\r\n") + body), std::string::npos) << trace;
}

// Cases cover each way a reply ends: the announced length is reached, the server closes, the
// buffer fills, or the time limit runs out.
TEST_F(HTTP_TEST, replies_end_by_length_close_buffer_or_time)
{
    struct CASE
    {
        const char* name;
        std::vector<PIECE> pieces;
        END end;
        INT_S16 limit;
        std::string body;
        std::vector<std::string> trace_has;
        bool fails;   // the last error says the reply is not whole
    } cases[] = {
        {"length reached across pieces; bytes beyond it stay",
         {{OK_HEADER + "Content-Length: 5\r\n\r\nabc", 0}, {"defg", 50}}, HOLDS, 5000, "abcdefg",
         {"\nGot:\n", "\nFinished http request, returning:\nabcdefg\n"}, false},
        {"header split across pieces", {{"HTTP/1.0 200 OK\r\nContent-Le", 0}, {"ngth:   3\r\n\r\nxyz", 50}}, HOLDS,
         5000, "xyz", {"\nFinished http request, returning:\nxyz\n"}, false},
        {"lower-case length counts as none: read until close",
         {{OK_HEADER + "content-length: 2\r\n\r\nhello", 0}, {" world", 50}}, CLOSES, 5000, "hello world",
         {"\nWARNING: Content-Length was missing in return header\n",
          "\nConnection closed by server, returning:\nhello world\n"}, false},
        {"a length that is no number counts as 0", {{OK_HEADER + "Content-Length: many\r\n\r\nbody", 0}}, CLOSES, 5000,
         "body", {"\nConnection closed by server, returning:\nbody\n"}, false},
        {"header longer than the buffer ends with an empty body",
         {{"HTTP/1.0 200 OK\r\nX-Padding: " + std::string(1100, 'p') + "\r\nContent-Length: 1\r\n\r\nz", 0}}, HOLDS,
         5000, "", {"\nConnection closed by server, returning:\n\n"}, true},
        {"a zero byte cuts the piece; the length is never reached",
         {{OK_HEADER + "Content-Length: 5\r\n\r\nab" + std::string(1, '\0') + "cd", 0}}, CLOSES, 5000, "ab",
         {"\nConnection closed by server, returning:\nab\n"}, true},
        {"time limit with a partial body", {{OK_HEADER + "Content-Length: 100\r\n\r\npartial", 0}}, HOLDS, 300,
         "partial", {"\nDid not get all the return data, returning:\npartial\n"}, true},
        {"time limit 0", {{OK_HEADER + "Content-Length: 2\r\n\r\nok", 100}}, HOLDS, 0, "",
         {"\nDid not get all the return data, returning:\n\n"}, true},
        {"negative time limit", {}, HOLDS, -5, "", {"\nDid not get all the return data"}, true},
    };
    // In the first case Content-Length is 5, but "abc" and "defg" arrive, and all 7 bytes are
    // returned: reading stops once at least the length is in, not at exactly that length.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TEST_SERVER server(c.pieces, c.end);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(request(server.url(), nullptr, c.limit), c.body);
        // Even the HOLDS cases, where the server never closes, must end well within 10 s.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        // A successful request leaves the error code at 0; a broken reply sets the failure code
        // the CASE comment describes.
        EXPECT_EQ(last_error_code(), c.fails ? 0x1007 : 0);
        EXPECT_EQ(trace.rfind("Starting http request\n", 0), 0u) << trace;
        for (const std::string& text : c.trace_has)
            EXPECT_NE(trace.find(text), std::string::npos) << text << "\n--- in ---\n" << trace;
    }
}

TEST_F(HTTP_TEST, the_time_limit_bounds_every_wait_and_a_broken_reply_is_a_failure)
{
    // Cycling "a" to "z" makes a dropped or misplaced chunk change the contents, not only the
    // size.
    std::string large(300000, ' ');
    for (size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<char>('a' + index % 26);
    std::string trickle(30, 'x');
    // Thirty bytes 100 ms apart need about 3 s and never reach the announced 100, so with a 1000
    // ms limit only a prefix of about ten x's can arrive.
    std::vector<PIECE> trickled = {{OK_HEADER + "Content-Length: 100\r\n\r\n", 0}};
    for (char byte : trickle)
        trickled.push_back({std::string(1, byte), 100});
    struct CASE
    {
        const char* name;
        bool never_accepts;   // a listener with a full accept queue
        std::vector<PIECE> pieces;
        END end;
        std::string form;     // non-empty: POSTed
        INT_S16 limit;
        std::string body;
        bool prefix;          // the body is a prefix of this one
        bool fails;
    } cases[] = {
        {"never accepts", true, {}, HOLDS, "", 1000, "", false, true},
        {"silent", false, {}, HOLDS, "", 1000, "", false, true},
        {"does not read the request", false, {}, NEVER_READS, std::string(1 << 20, 'f'), 1000, "", false, true},
        {"trickles", false, trickled, HOLDS, "", 1000, trickle, true, true},
        {"300,000 bytes with their length", false, {{OK_HEADER + "Content-Length: 300000\r\n\r\n" + large, 0}},
         HOLDS, "", 10000, large, false, false},
        {"shorter than its length", false, {{OK_HEADER + "Content-Length: 100\r\n\r\nshort", 0}}, CLOSES, "", 5000,
         "short", false, true},
        {"reset mid-body", false, {{OK_HEADER + "Content-Length: 100\r\n\r\npart", 0}, {"", 100}}, RESETS, "", 5000,
         "part", true, true},
        {"reset without a length", false, {{OK_HEADER + "\r\npart", 0}, {"", 100}}, RESETS, "", 5000, "part", true,
         true},
        {"closed in order without a length", false, {{OK_HEADER + "\r\nwhole", 0}}, CLOSES, "", 5000, "whole", false,
         false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FULL_LISTENER> busy;
        std::unique_ptr<TEST_SERVER> server;
        std::string url;
        if (c.never_accepts) {
            busy.reset(new FULL_LISTENER);
            // If 16 attempts never leave one unanswered, the case cannot be built and the test
            // stops here.
            ASSERT_TRUE(busy->full);
            url = "http://127.0.0.1:" + std::to_string(busy->port()) + "/";
        } else {
            server.reset(new TEST_SERVER(c.pieces, c.end));
            url = server->url();
        }
        // A stale error is set first, so each case shows the request either clearing it on success
        // or overwriting it on failure.
        set_last_error(0x1002, "left over");
        auto started = std::chrono::steady_clock::now();
        std::string body = request(url, c.form.empty() ? nullptr : c.form.c_str(), c.limit);
        // The allowance is the limit plus 2 s; for example, the 1000 ms cases must finish within 3
        // s, which the 3 s trickle would overrun without a limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(c.limit + 2000));
        if (c.prefix) {
            EXPECT_EQ(c.body.rfind(body, 0), 0u) << body;
        } else {
            // EXPECT_TRUE with a short message avoids printing 300,000 bytes when the bodies
            // differ.
            EXPECT_TRUE(body == c.body) << body.size() << " bytes: " << body.substr(0, 100);
        }
        EXPECT_EQ(last_error_code(), c.fails ? 0x1007 : 0);
        if (c.fails) {
            // On failure the error's argument is the URL that was requested.
            EXPECT_EQ(std::string(last_error_argument()), url);
        }
    }
}

TEST_F(HTTP_TEST, refused_urls_make_no_connection)
{
    TEST_SERVER server({}, CLOSES);
    std::string port = std::to_string(server.port);
    struct CASE
    {
        const char* name;
        std::string url;
        bool null_url;
        const char* trace_line;
    } cases[] = {
        {"null", "", true, "URL was null\n"},
        {"https", "https://127.0.0.1:" + port + "/", false, "URL does not start http://\n"},
        {"upper-case scheme", "HTTP://127.0.0.1:" + port + "/", false, "URL does not start http://\n"},
        {"no scheme", "127.0.0.1:" + port + "/", false, "URL does not start http://\n"},
        {"line feed in the path", "http://127.0.0.1:" + port + "/a\nX-Injected: 1", false, "URL contains a line break\n"},
        {"carriage return in the host", "http://127.0.0.1\r:" + port + "/", false, "URL contains a line break\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is preset so that the "" result shows a refused URL empties the reply rather
        // than leaving it as it was.
        http_reply().set("left over");
        EXPECT_EQ(request_raw(c.null_url ? nullptr : c.url.c_str(), nullptr, 1000, nullptr, nullptr), "");
        // The trace must be exactly these two lines: no connection attempt is logged.
        EXPECT_EQ(trace, std::string("Starting http request\n") + c.trace_line);
        EXPECT_EQ(last_error_code(), 0x1007);
        EXPECT_EQ(std::string(last_error_argument()), c.null_url ? "" : c.url);
    }
    EXPECT_FALSE(server.connected);
}

TEST_F(HTTP_TEST, an_unreachable_server)
{
    // A port that nothing listens on.
    INT_U16 port;
    {
        // The server is destroyed at the end of this block, so its port is closed by the time of
        // the request.
        TEST_SERVER closed({}, CLOSES);
        port = closed.port;
    }
    EXPECT_EQ(request("http://127.0.0.1:" + std::to_string(port) + "/"), "");
    // The trace prints the port as a signed short: for example, port 40000 appears as 40000 −
    // 65536 = −25536.
    EXPECT_NE(trace.find("Connecting to host 127.0.0.1:" + std::to_string(static_cast<short>(port)) + "\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("Unable to contact server\n"), std::string::npos);
}

namespace {
// A millisecond clock that passes 0xFFFFFFFF shortly after the request starts.
std::chrono::steady_clock::time_point clock_origin;
// Starts at 0xFFFFFFF0, 16 ms before the maximum; after 16 ms it wraps to 0. A 2000 ms deadline
// taken at the start wraps to 0xFFFFFFF0 + 2000 − 2³² = 1984.
INT_U32 wrapping_clock()
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clock_origin);
    return 0xFFFFFFF0u + static_cast<INT_U32>(elapsed.count());
}
} // namespace

TEST_F(HTTP_TEST, the_deadline_survives_the_clock_wrapping)
{
    // The body comes 100 ms in, well after the clock has wrapped; a deadline compared without
    // wrap-around would look already past, and "late" would be lost.
    TEST_SERVER server({{OK_HEADER + "Content-Length: 4\r\n\r\n", 0}, {"late", 100}}, HOLDS);
    clock_origin = std::chrono::steady_clock::now();
    marn_seams.ms_clock = wrapping_clock;
    std::string body = request(server.url(), nullptr, 2000);
    // The seam is reset before the checks, so later requests use the real clock again.
    marn_seams.ms_clock = nullptr;
    EXPECT_EQ(body, "late");
    EXPECT_NE(trace.find("\nFinished http request"), std::string::npos) << trace;
}

TEST_F(HTTP_TEST, ALargeReplyArrivesWholeWithinItsTimeLimit)
{
    // Gathered in linear time, 16 MB take about a second on loopback, under
    // the sanitizers too; a body copied whole for each piece of 1023 bytes
    // does not arrive within the limit there (and takes seconds even in an
    // optimised build). The limit leaves room for a loaded machine.
    std::string body(16u << 20, ' ');
    // 16u << 20 is 16,777,216 bytes, patterned "a" to "z" so a misplaced chunk shows.
    for (size_t index = 0; index < body.size(); ++index)
        body[index] = static_cast<char>('a' + index % 26);
    TEST_SERVER server({{OK_HEADER + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, 0}},
                       CLOSES);
    // Traced, every piece would be copied to the console as well.
    http_trace_stream()->flags = 0;
    const std::string got = request(server.url(), nullptr, 20000);
    // Comparing with EXPECT_TRUE keeps a failure message to the two sizes instead of 16 MB of
    // text.
    EXPECT_TRUE(got == body) << got.size() << " of " << body.size() << " bytes";
    EXPECT_EQ(last_error_code(), 0);
}
