// The HTTP/1.0 client: connect, send the whole request, then gather the reply
// until its Content-Length is reached, the server closes or the time is up.
#include "platform/linux/http.h"

#include "core/debug_stream.h"
#include "core/error.h"
#include "core/marn_string.h"
#include "platform/linux/desktop.h"
#include "platform/linux/tcpip.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <strings.h>

namespace {

constexpr INT_S32 RECEIVE_BUFFER_SIZE = 1024;
constexpr const char* SOURCE_PATH = "code/platform/linux/http";
constexpr const char* AUTHORIZATION = "Authorization: Basic ";
// Shown in the trace instead of the credentials.
constexpr const char* HIDDEN_CREDENTIALS = "<hidden>";

struct URL_PARTS
{
    std::string host;
    INT_U16 port;
    std::string path;
};

// "http://host[:port][/path]". A port that is not a decimal number from 0 to
// 65535 becomes 80.
void split_url(const char* url, URL_PARTS* parts)
{
    const char* rest = url + 7;
    const char* slash = strchr(rest, '/');
    const char* end = slash != nullptr ? slash : rest + strlen(rest);
    const char* colon = nullptr;
    for (const char* cursor = rest; cursor < end; ++cursor)
        if (*cursor == ':')
            colon = cursor;
    parts->host.assign(rest, static_cast<size_t>((colon != nullptr ? colon : end) - rest));
    parts->port = 80;
    if (colon != nullptr && colon + 1 < end) {
        long value = 0;
        const char* digit = colon + 1;
        while (digit < end && *digit >= '0' && *digit <= '9' && value <= 65535)
            value = value * 10 + (*digit++ - '0');
        if (digit == end && value <= 65535)
            parts->port = static_cast<INT_U16>(value);
    }
    parts->path = slash != nullptr ? slash : "/";
}

// The request with the value of every Authorization header line replaced,
// for the trace. Only header lines count: the request line and the body may
// hold the same text.
std::string masked_request(const std::string& request)
{
    std::string shown = request;
    size_t header_end = shown.find("\r\n\r\n");
    size_t line = shown.find("\r\n");
    while (line != std::string::npos && line < header_end) {
        line += 2;
        size_t end = shown.find("\r\n", line);
        if (end == std::string::npos)
            break;
        const char* name = "Authorization:";
        size_t length = strlen(name);
        if (end - line >= length && strncasecmp(shown.c_str() + line, name, length) == 0) {
            size_t value = line + length;
            shown.replace(value, end - value, std::string(" ") + HIDDEN_CREDENTIALS);
            end = shown.find("\r\n", line);
            header_end = shown.find("\r\n\r\n", line - 2);
        }
        line = end;
    }
    return shown;
}

// The Content-Length of a header block: 0 when absent or not a number.
INT_S32 content_length(const std::string& header, bool* present)
{
    size_t found = header.find("Content-Length:");
    *present = found != std::string::npos;
    if (!*present)
        return 0;
    const char* value = header.c_str() + found + strlen("Content-Length:");
    while (*value == ' ' || *value == '\t')
        ++value;
    bool negative = *value == '-';
    if (negative)
        ++value;
    if (*value < '0' || *value > '9')
        return 0;
    long long number = 0;
    while (*value >= '0' && *value <= '9' && number <= INT_MAX)
        number = number * 10 + (*value++ - '0');
    if (number > INT_MAX)
        number = INT_MAX;
    return static_cast<INT_S32>(negative ? -number : number);
}

// Appends a received piece, up to its first zero byte, to the body of
// *length bytes. The body's length is counted here and its buffer grows by
// doubling, so a large reply costs linear time. False when the body cannot
// grow (no memory, or past what an i32 counts).
bool append_piece(MARN_STRING& reply, INT_S32* length, const char* piece)
{
    const size_t added = strlen(piece);
    const size_t needed = static_cast<size_t>(*length) + added + 1;
    if (needed > static_cast<size_t>(INT_MAX))
        return false;
    if (reply.text == nullptr || needed > static_cast<size_t>(reply.capacity)) {
        const size_t doubled = static_cast<size_t>(reply.capacity) * 2;
        const size_t size = doubled > needed ? (doubled < INT_MAX ? doubled : INT_MAX) : needed;
        if (!reply.reserve(static_cast<INT_S32>(size)))
            return false;
    }
    memcpy(reply.text + *length, piece, added + 1);
    *length += static_cast<INT_S32>(added);
    return true;
}

const char* reply_text() { return http_reply().text != nullptr ? http_reply().text : ""; }

bool has_line_break(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

// Milliseconds until the deadline, 0 once it has passed. Differences, not
// values, so the clock may wrap in between.
INT_S32 time_left(INT_U32 deadline)
{
    INT_S32 left = static_cast<INT_S32>(deadline - get_ms_time());
    return left > 0 ? left : 0;
}

// Waits up to the deadline (at most a short slice) for the socket to become
// ready for events, so the loops do not spin.
void wait_ready(TCPIP& sockets, INT_S16 slot, short events, INT_U32 deadline)
{
    if (sockets.state == nullptr || slot < 0 || slot >= static_cast<INT_S16>(sockets.state->slot_count))
        return;
    INT_S32 left = time_left(deadline);
    if (left <= 0)
        return;
    pollfd ready = {sockets.state->slots[slot].socket, events, 0};
    poll(&ready, 1, left < 10 ? left : 10);
}

// Sends the whole request. A server that stops reading gives up the request
// at the deadline; what the socket takes at once is sent even after it, so a
// time limit of 0 still sends a short request.
bool send_within(TCPIP& sockets, INT_S16 slot, const std::string& request, INT_U32 deadline)
{
    size_t sent = 0;
    while (sent < request.size()) {
        size_t piece = request.size() - sent;
        INT_S32 taken = sockets.send_some(slot, request.data() + sent, static_cast<INT_S32>(piece < INT_MAX ? piece : INT_MAX));
        if (taken < 0)
            return false;
        sent += static_cast<size_t>(taken);
        if (taken == 0) {
            if (time_left(deadline) == 0)
                return false;
            wait_ready(sockets, slot, POLLOUT, deadline);
        }
    }
    return true;
}

} // namespace

MARN_STRING& http_reply()
{
    static MARN_STRING reply;
    return reply;
}

MARN_STRING& http_request(const char* url, const char* form_body, INT_S16 time_limit, const char* user,
                          const char* password)
{
    MARN_STRING& reply = http_reply();
    reply.clear();
    // A failure sets the last error; an old one must not outlive a success.
    set_last_error(0, nullptr);
    DEBUG_STREAM* trace = http_trace_stream();
    debug_printf(trace, "Starting http request\n");
    // The time limit bounds the whole request, the connection included.
    INT_U32 deadline = get_ms_time() + static_cast<INT_U32>(static_cast<INT_S32>(time_limit));

    if (url == nullptr) {
        debug_printf(trace, "URL was null\n");
        set_last_error_and_log(0x1007, nullptr, SOURCE_PATH, __LINE__);
        return reply;
    }
    if (strncmp(url, "http://", 7) != 0) {
        debug_printf(trace, "URL does not start http://\n");
        set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
        return reply;
    }
    // A line break would let the URL write headers of its own.
    if (has_line_break(url)) {
        debug_printf(trace, "URL contains a line break\n");
        set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
        return reply;
    }
    URL_PARTS parts;
    split_url(url, &parts);

    debug_printf(trace, "Connecting to host %s:%hd\n", parts.host.c_str(), static_cast<short>(parts.port));
    TCPIP sockets(1, 0, 0, 2048);
    sockets.set_connect_time_limit(static_cast<INT_U32>(time_left(deadline)));
    INT_S16 slot = sockets.connect(parts.host.c_str(), parts.port);
    if (slot < 0) {
        debug_printf(trace, "Unable to contact server\n");
        set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
        return reply;
    }

    std::string request = form_body != nullptr ? "POST " : "GET ";
    request += parts.path + " HTTP/1.0\r\n";
    request += "Host: " + parts.host + "\r\n";
    request += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
    request += "User-Agent: M.A.R.N. Ltd Browser (compatible; MSIE 5.01; Windows NT 5.0)\r\n";
    if (user != nullptr && password != nullptr) {
        std::string credentials = std::string(user) + ":" + password;
        MARN_STRING encoded;
        encoded.set_base64(reinterpret_cast<const INT_U8*>(credentials.data()), static_cast<INT_S32>(credentials.size()));
        request += AUTHORIZATION;
        request += encoded.text != nullptr ? encoded.text : "";
        request += "\r\n";
    }
    if (form_body != nullptr) {
        request += "Content-Type: application/x-www-form-urlencoded\r\n";
        request += "Content-Length: " + std::to_string(strlen(form_body)) + "\r\n";
    }
    request += "\r\n";
    if (form_body != nullptr)
        request += form_body;

    if (trace != nullptr && trace->flags != 0)
        debug_printf(trace, "Sending:\n%s", masked_request(request).c_str());

    if (!send_within(sockets, slot, request, deadline)) {
        sockets.close_connection(slot);
        debug_printf(trace, "\nSend failed\n");
        set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
        return reply;
    }

    char buffer[RECEIVE_BUFFER_SIZE];
    INT_S32 held = 0;
    INT_S32 expected = -1;   // -1 until the header block has been seen
    INT_S32 length = 0;      // of the body in the reply
    for (;;) {
        if (time_left(deadline) == 0) {
            debug_printf(trace, "\nDid not get all the return data, returning:\n");
            debug_printf(trace, "%s", reply_text());
            debug_printf(trace, "\n");
            sockets.close_connection(slot);
            set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
            break;
        }
        INT_S32 got = sockets.receive(slot, buffer + held, RECEIVE_BUFFER_SIZE - 1 - held);
        if (got == 0) {
            wait_ready(sockets, slot, POLLIN, deadline);
            continue;
        }
        if (got < 0) {
            // Only an orderly close ends a reply without a length whole; a
            // reply short of its length, a header block that never ended and
            // a broken connection are failures.
            bool broken = got != -2 || errno != 0;
            debug_printf(trace, "\nConnection closed by server, returning:\n");
            debug_printf(trace, "%s", reply_text());
            debug_printf(trace, "\n");
            if (broken || expected != 0)
                set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
            break;
        }
        held += got;
        buffer[held] = '\0';
        const char* piece = buffer;
        if (expected < 0) {
            const char* blank_line = strstr(buffer, "\r\n\r\n");
            if (blank_line == nullptr)
                continue;
            debug_printf(trace, "\nGot:\n%s", buffer);
            bool present = false;
            expected = content_length(std::string(buffer, static_cast<size_t>(blank_line - buffer)), &present);
            if (!present)
                debug_printf(trace, "\nWARNING: Content-Length was missing in return header\n");
            if (expected < 0)
                expected = 0;
            piece = blank_line + 4;
        } else {
            debug_printf(trace, "%s", buffer);
        }
        held = 0;
        if (!append_piece(reply, &length, piece)) {
            sockets.close_connection(slot);
            debug_printf(trace, "\nReply too large to hold, returning what arrived\n");
            set_last_error_and_log(0x1007, url, SOURCE_PATH, __LINE__);
            break;
        }
        if (expected > 0 && length >= expected) {
            sockets.close_connection(slot);
            debug_printf(trace, "\nFinished http request, returning:\n");
            debug_printf(trace, "%s", reply_text());
            debug_printf(trace, "\n");
            break;
        }
    }
    return reply;
}
