// Feeds fuzzed bytes to the HTTP client's reply loop through a real socket: a
// peer thread on 127.0.0.1 accepts the request's connection, reads the
// request and answers with pieces of the input, then closes, resets or holds
// the connection. Time limits are small, so each input ends quickly.
// Input: the first byte picks how the peer ends and the request's time limit;
// the rest is a run of pieces, each a length byte and that many bytes (a
// length byte of 0 is a short pause instead).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../tests/platform/linux/loopback_listeners.h"
#include "core/error.h"
#include "core/marn_string.h"
#include "platform/linux/http.h"

namespace
{

enum PEER_END
{
    END_CLOSE,
    END_RESET,
    END_HOLD
};

// Pauses between pieces, at most this many per input.
constexpr int MOST_PAUSES = 10;
constexpr int PAUSE_MS = 2;

bool readable_within(int fd, int limit_ms)
{
    pollfd ready = {fd, POLLIN, 0};
    return poll(&ready, 1, limit_ms) > 0;
}

// The pieces of the input; an empty piece is a pause.
std::vector<std::string> split_pieces(const uint8_t* data, size_t size)
{
    std::vector<std::string> pieces;
    int pauses = 0;
    size_t at = 0;
    while (at < size) {
        size_t length = data[at++];
        if (length == 0) {
            if (pauses++ < MOST_PAUSES)
                pieces.emplace_back();
            continue;
        }
        if (length > size - at)
            length = size - at;
        pieces.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return pieces;
}

// One exchange as the server: the request is read up to its blank line, then
// the pieces go out one by one.
void serve(int listener, const std::vector<std::string>* pieces, PEER_END end)
{
    if (!readable_within(listener, 2000))
        return;
    int connection = accept(listener, nullptr, nullptr);
    if (connection < 0)
        return;
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && readable_within(connection, 500)) {
        char chunk[512];
        ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        request.append(chunk, static_cast<size_t>(got));
    }
    for (const std::string& piece : *pieces) {
        if (piece.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS));
        else if (send(connection, piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    if (end == END_RESET) {
        linger abort_on_close = {1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    } else if (end == END_HOLD) {
        // Until the client goes, which its time limit bounds.
        char chunk[256];
        while (readable_within(connection, 1000) && recv(connection, chunk, sizeof chunk, 0) > 0) {
        }
    }
    close(connection);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // One listener for the whole run.
    static LOOPBACK_LISTENER listener(4);
    if (listener.fd < 0)
        abort();
    // The low two bits: close, reset, hold (and close again); the rest adds
    // to the time limit.
    const PEER_END end = (data[0] & 3) == 3 ? END_CLOSE : static_cast<PEER_END>(data[0] & 3);
    const INT_S16 limit = static_cast<INT_S16>(20 + (data[0] >> 2));
    const std::vector<std::string> pieces = split_pieces(data + 1, size - 1);
    std::string stream;
    for (const std::string& piece : pieces)
        stream += piece;
    std::thread peer(serve, listener.fd, &pieces, end);
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port) + "/fuzz";
    MARN_STRING& reply = http_request(url.c_str(), nullptr, limit, nullptr, nullptr);
    peer.join();

    // The body is made of bytes the peer sent after a blank line, and the
    // outcome is either whole or the one failure code.
    const size_t length = reply.text != nullptr ? strlen(reply.text) : 0;
    const size_t blank_line = stream.find("\r\n\r\n");
    if (length > 0 && (blank_line == std::string::npos || length > stream.size() - blank_line - 4))
        abort();
    if (last_error_code() != 0 && last_error_code() != 0x1007)
        abort();
    return 0;
}
