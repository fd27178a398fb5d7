// Stop requests from signals, as a flag for the frame loop.

#include "StopRequest.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t requested = 0;

void onSignal(int)
{
    requested = 1;
}

} // namespace

void listenForStopRequests()
{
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
