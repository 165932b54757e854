#pragma once
// A listener on 127.0.0.1 that never answers a connection attempt, as a busy
// server does: connections made first fill its accept queue, and Linux then
// drops every further SYN, so a client waits for the SYN retries (minutes)
// unless it bounds the wait itself.
#include "core/types.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class FULL_LISTENER
{
public:
    FULL_LISTENER()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 0) != 0)
            return;
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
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
        if (listener >= 0)
            close(listener);
    }
    FULL_LISTENER(const FULL_LISTENER&) = delete;
    FULL_LISTENER& operator=(const FULL_LISTENER&) = delete;

    INT_U16 port = 0;
    bool full = false;   // an attempt went unanswered

private:
    int listener = -1;
    std::vector<int> fillers;
};
