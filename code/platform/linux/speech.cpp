// Speech through festival. The text goes to festival's standard input; the
// library never waits for it, but reaps it once it has ended or been killed.
#include "platform/linux/speech.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/marn_string.h"

namespace {

pid_t speech_process = 0;

void replace_first(MARN_STRING* text, const char* find, const char* replacement)
{
    INT_S32 position = 0;
    text->replace_next(find, replacement, &position);
}

// Writes everything with SIGPIPE held back: festival may be missing or may
// have ended, and that must not reach the signal handler as a forced quit.
// A SIGPIPE raised here is taken off again before the mask is restored.
void write_to_pipe(int descriptor, const char* bytes, size_t count)
{
    sigset_t pipe_signal, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    bool already_pending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
    bool broken = false;
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            broken = errno == EPIPE;
            break;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    if (broken && !already_pending) {
        struct timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Forgets the speech process once it has ended (reaping it).
void reap_ended_speech()
{
    if (speech_process <= 0)
        return;
    pid_t result;
    do
        result = waitpid(speech_process, nullptr, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result != 0)
        speech_process = 0;
}

} // namespace

void speech_text(const char* text, MARN_STRING* spoken)
{
    spoken->set(text);
    replace_first(spoken, ",", " ");
    replace_first(spoken, ".", ",");
    replace_first(spoken, "!", ",");
    replace_first(spoken, ";", ",");
}

bool speak_text(const char* text)
{
    stop_speaking();
    MARN_STRING spoken;
    speech_text(text, &spoken);
    spoken.append("\n");

    int input[2];
    int report[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return false;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return false;
    }
    char program[] = "festival";
    char option[] = "--tts";
    char* arguments[] = {program, option, nullptr};
    pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        int null_device = open("/dev/null", O_WRONLY);
        if (null_device >= 0) {
            dup2(null_device, STDOUT_FILENO);
            close(null_device);
        }
        execvp(program, arguments);
        int error = errno;
        ssize_t sent = write(report[1], &error, sizeof error);
        (void)sent;
        _exit(127);
    }
    close(input[0]);
    close(report[1]);
    if (child < 0) {
        close(input[1]);
        close(report[0]);
        return false;
    }
    // The report pipe closes on a successful exec, or carries errno.
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != 0) {
        close(input[1]);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    speech_process = child;
    const char* bytes = spoken.text != nullptr ? spoken.text : "\n";
    write_to_pipe(input[1], bytes, strlen(bytes));
    close(input[1]);
    return true;
}

bool is_speaking()
{
    reap_ended_speech();
    return speech_process > 0;
}

void stop_speaking()
{
    reap_ended_speech();
    if (speech_process <= 0)
        return;
    kill(speech_process, SIGKILL);
    while (waitpid(speech_process, nullptr, 0) < 0 && errno == EINTR) {
    }
    speech_process = 0;
}
