// The HTTP client: replies of 1, 4 and 16 MB with their Content-Length from a
// server on loopback. Gathering the reply must cost linear time, so four times
// the bytes should take about four times as long (a ratio near 4, not near 16).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench_support.h"
#include "core/marn_string.h"
#include "platform/linux/http.h"

namespace
{

// Answers each connection on the listener with the reply, then closes it;
// stops after `count` connections.
void serve(int listener, const std::string* reply, int count)
{
    // One server thread accepts exactly count connections, the same count as the rounds main gives
    // to best_ms, so each round's request meets one accept. A failed accept ends the thread early.
    for (int served = 0; served < count; ++served)
    {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char chunk[1024];
        // Reads until the blank line that ends the headers. The request's content is never looked
        // at, and a closed or failed recv stops reading and the reply is still sent.
        while (request.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            request.append(chunk, static_cast<size_t>(got));
        }
        size_t sent = 0;
        while (sent < reply->size())
        {
            // MSG_NOSIGNAL turns a client that closed early into an error return instead of a
            // SIGPIPE that would end the process. A short send is continued from sent.
            const ssize_t put = send(connection, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += static_cast<size_t>(put);
        }
        close(connection);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Rounds default to 3. The same number also sets how many connections each server thread
    // accepts.
    const int rounds = argc > 1 ? atoi(argv[1]) : 3;
    // Line buffering makes each result appear as soon as its line is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address has port 0, so bind lets the kernel choose a free port. getsockname then
    // reads that port back into address for the URL.
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        fprintf(stderr, "no loopback listener\n");
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    const int megabytes[] = {1, 4, 16};
    double previous = 0;
    for (int size : megabytes)
    {
        // size << 20 turns megabytes into bytes; 4 gives 4,194,304. The body cycles through 'a' to
        // 'z' and holds no NUL, so strlen on the received text can confirm the full length.
        std::string body(static_cast<size_t>(size) << 20, ' ');
        for (size_t k = 0; k < body.size(); ++k)
            body[k] = static_cast<char>('a' + k % 26);
        const std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // reply outlives the thread, which reads it through a pointer, because the thread is
        // joined before reply goes out of scope.
        std::thread server(serve, listener, &reply, rounds);
        bool whole = true;
        const double ms = best_ms(rounds, 1, [&]() {
            const MARN_STRING& got = http_request(url.c_str(), nullptr, 32767, nullptr, nullptr);
            // whole stays true only if every round got the full body.
            whole = whole && got.text != nullptr && strlen(got.text) == body.size();
        });
        server.join();
        // ms / previous compares each size with the one four times smaller. For example, 40 ms
        // after 10 ms prints 4.00, linear growth; a value near 16 would mean quadratic cost.
        if (previous > 0)
            printf("http reply of %2d MB: %9.1f ms, %5.2f x the quarter%s\n", size, ms, ms / previous,
                   whole ? "" : " (NOT WHOLE)");
        else
            printf("http reply of %2d MB: %9.1f ms%s\n", size, ms, whole ? "" : " (NOT WHOLE)");
        previous = ms;
    }
    close(listener);
    return 0;
}
