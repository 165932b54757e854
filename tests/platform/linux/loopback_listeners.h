#pragma once
// Listeners on 127.0.0.1 for the socket tests, at ports the system picks.
#include "core/types.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A listening socket, closed with the object; fd is -1 when it could not be made.
struct LOOPBACK_LISTENER
{
    explicit LOOPBACK_LISTENER(int backlog)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd, backlog) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0)
                close(fd);
            fd = -1;
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~LOOPBACK_LISTENER()
    {
        if (fd >= 0)
            close(fd);
    }
    LOOPBACK_LISTENER(const LOOPBACK_LISTENER&) = delete;
    LOOPBACK_LISTENER& operator=(const LOOPBACK_LISTENER&) = delete;

    int fd = -1;
    INT_U16 port = 0;
};

// A listener that never answers a connection attempt, as a busy server does:
// connections made first fill its accept queue, and Linux then drops every
// further SYN, so a client waits for the SYN retries (minutes) unless it
// bounds the wait itself.
class FULL_LISTENER
{
public:
    FULL_LISTENER() : listener(0)
    {
        if (listener.fd < 0)
            return;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(listener.port);
        // Connect until an attempt goes unanswered: the queue is then full.
        for (int attempt = 0; attempt < 16 && !full; ++attempt) {
            int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (filler < 0)
                return;
            fillers.push_back(filler);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd ready = {filler, POLLOUT, 0};
            full = poll(&ready, 1, 300) == 0;
        }
    }
    ~FULL_LISTENER()
    {
        for (int filler : fillers)
            close(filler);
    }
    FULL_LISTENER(const FULL_LISTENER&) = delete;
    FULL_LISTENER& operator=(const FULL_LISTENER&) = delete;

    INT_U16 port() const { return listener.port; }

    bool full = false;   // an attempt went unanswered

private:
    LOOPBACK_LISTENER listener;
    std::vector<int> fillers;
};
