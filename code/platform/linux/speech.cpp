// Speech through festival. The text goes to festival's standard input as a
// file made beforehand, so handing it over never waits for festival; the
// library reaps festival once it has ended or been killed.
#include "platform/linux/speech.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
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

// The text in an unnamed file, read from its start: festival's standard
// input. Writing a file never waits for a reader, so a text of any length is
// handed over at once, however slowly festival reads. -1 when it cannot be made.
int text_file(const char* bytes, size_t count)
{
    int descriptor = memfd_create("speech", MFD_CLOEXEC);
    if (descriptor < 0)
        return -1;
    while (count > 0) {
        ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            close(descriptor);
            return -1;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    if (lseek(descriptor, 0, SEEK_SET) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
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

    const char* bytes = spoken.text != nullptr ? spoken.text : "\n";
    int input = text_file(bytes, strlen(bytes));
    if (input < 0)
        return false;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(input);
        return false;
    }
    char program[] = "festival";
    char option[] = "--tts";
    char* arguments[] = {program, option, nullptr};
    pid_t child = fork();
    if (child == 0) {
        // dup2 onto itself would keep close-on-exec.
        if (input == STDIN_FILENO)
            fcntl(input, F_SETFD, 0);
        else
            dup2(input, STDIN_FILENO);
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
    close(input);
    close(report[1]);
    if (child < 0) {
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
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    speech_process = child;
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
