// Stop requests from signals, as a flag for the frame loop.

#include "StopRequest.h"

#include <GLFW/glfw3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <system_error>

namespace {

volatile std::sig_atomic_t requested = 0;
// A byte written to it wakes StopRequestWake's thread; -1 where no pipe could be made.
int wakePipe[2] = {-1, -1};

void poke()
{
    const char byte = 0;
    // Full, it holds a byte already.
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
}

void onSignal(int)
{
    const int savedErrno = errno;
    requested = 1;
    if (wakePipe[1] >= 0)
        poke();
    errno = savedErrno;
}

} // namespace

void listenForStopRequests()
{
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: the libraries' own calls need not expect an interruption.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}

bool stopRequested()
{
    return requested != 0;
}

void keepWorkWhenTheSessionEnds(GLFWwindow*, std::function<void()>) {}

StopRequestWake::StopRequestWake()
{
    if (wakePipe[0] < 0)
        return;
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Without the thread a stop request is seen at the loop's next frame.
    }
}

StopRequestWake::~StopRequestWake()
{
    if (!worker.joinable())
        return;
    ending = true;
    poke();
    worker.join();
}

void StopRequestWake::run()
{
    for (;;) {
        pollfd readable{wakePipe[0], POLLIN, 0};
        if (poll(&readable, 1, -1) < 0 && errno != EINTR)
            return;
        char bytes[16];
        while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
        }
        // A byte before the end is a signal's.
        if (ending)
            return;
        glfwPostEmptyEvent();
    }
}
