#pragma once
// Another program that owns CLIPBOARD, in a forked child on its own
// connection until it is stopped: it answers the one target (and TARGETS),
// refusing every other with property None, and tells the test through a pipe
// of every request for a text target it gets, so a test counts how often a
// paste asked. An answer larger than `piece` bytes (piece > 0) goes in
// pieces (INCR) of that size, each when the requestor deleted the last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

struct SELECTION_OWNER
{
    pid_t pid = -1;
    int requests_pipe = -1;   // read end: a byte for each text request
    int requests = 0;         // counted so far
};

namespace selection_owner_detail
{

// The child's loop; never returns.
[[noreturn]] inline void serve(const char* target_name, const std::string& bytes, size_t piece, int tell)
{
    alarm(60);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        _exit(1);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom target = XInternAtom(display, target_name, False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom text_targets[] = {XInternAtom(display, "UTF8_STRING", False), XInternAtom(display, "TEXT", False),
                                 XInternAtom(display, "COMPOUND_TEXT", False), XA_STRING};
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    // The transfer in pieces under way: the requestor's property and how far.
    Window piece_window = None;
    Atom piece_property = None;
    size_t sent = 0;
    bool ended = true;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify) {
            const XPropertyEvent& change = event.xproperty;
            if (ended || change.window != piece_window || change.atom != piece_property ||
                change.state != PropertyDelete)
                continue;
            // The requestor took the last piece: the next, or the empty one that ends it.
            const size_t count = bytes.size() - sent < piece ? bytes.size() - sent : piece;
            XChangeProperty(display, piece_window, piece_property, target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data() + sent), static_cast<int>(count));
            ended = count == 0;
            sent += count;
            XFlush(display);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        for (Atom text : text_targets)
            if (request.target == text && write(tell, "r", 1) != 1)
                _exit(1);
        XEvent answer;
        memset(&answer, 0, sizeof answer);
        answer.xselection.type = SelectionNotify;
        answer.xselection.requestor = request.requestor;
        answer.xselection.selection = request.selection;
        answer.xselection.target = request.target;
        answer.xselection.time = request.time;
        answer.xselection.property = None;
        if (request.target == target && piece > 0 && bytes.size() > piece) {
            XSelectInput(display, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(bytes.size());
            XChangeProperty(display, request.requestor, request.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            piece_window = request.requestor;
            piece_property = request.property;
            sent = 0;
            ended = false;
            answer.xselection.property = request.property;
        } else if (request.target == target) {
            XChangeProperty(display, request.requestor, request.property, target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            answer.xselection.property = request.property;
        } else if (request.target == targets) {
            const long offered[] = {static_cast<long>(targets), static_cast<long>(target)};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
            answer.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &answer);
        XFlush(display);
    }
}

} // namespace selection_owner_detail

inline SELECTION_OWNER start_selection_owner(const char* target, const std::string& bytes, size_t piece = 0)
{
    SELECTION_OWNER owner;
    int tell[2];
    if (pipe(tell) != 0)
        return owner;
    fflush(nullptr);
    owner.pid = fork();
    if (owner.pid == 0) {
        close(tell[0]);
        selection_owner_detail::serve(target, bytes, piece, tell[1]);
    }
    close(tell[1]);
    owner.requests_pipe = tell[0];
    fcntl(owner.requests_pipe, F_SETFL, O_NONBLOCK);
    return owner;
}

// The requests for a text target the owner has got so far. It tells of a
// request before it answers, so a paste that has returned was counted.
inline int text_requests(SELECTION_OWNER& owner)
{
    char told[256];
    ssize_t got;
    while (owner.requests_pipe >= 0 && (got = read(owner.requests_pipe, told, sizeof told)) > 0)
        owner.requests += static_cast<int>(got);
    return owner.requests;
}

inline void stop_selection_owner(SELECTION_OWNER& owner)
{
    if (owner.pid > 0) {
        kill(owner.pid, SIGTERM);
        waitpid(owner.pid, nullptr, 0);
        owner.pid = -1;
    }
    if (owner.requests_pipe >= 0) {
        close(owner.requests_pipe);
        owner.requests_pipe = -1;
    }
}
