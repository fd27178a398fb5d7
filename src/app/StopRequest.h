#pragma once

#include <atomic>
#include <functional>
#include <thread>

struct GLFWwindow;

// Requests from outside the window to end the editor: SIGTERM (a logout, a service manager),
// SIGHUP (the terminal closed) and SIGINT (Ctrl+C in it) on POSIX; on Windows the console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events. Each only sets a flag, which the frame
// loop reads: it keeps the unsaved work and ends as a close does.
void listenForStopRequests();
bool stopRequested();

// While it lives, a stop request also wakes a frame loop that waits for events (with
// glfwPostEmptyEvent), so that the loop need not come round on its own to see the flag. Made after
// glfwInit, gone before glfwTerminate. On POSIX a thread of its own posts the event, as a signal
// handler cannot; on Windows the console's events come on a thread, which posts it itself.
class StopRequestWake {
public:
    StopRequestWake();
    ~StopRequestWake();
    StopRequestWake(const StopRequestWake&) = delete;
    StopRequestWake& operator=(const StopRequestWake&) = delete;

private:
    void run();

    std::atomic<bool> ending{false};
    std::thread worker;
};

// A logoff or a shutdown reaches a Windows program that shows a window as WM_ENDSESSION, not as
// a console event, and the process may be ended as soon as the message has been handled:
// `keepWork` runs inside it. Once the frame loop has begun; nothing on other platforms, where
// the session's end comes as SIGTERM or SIGHUP.
void keepWorkWhenTheSessionEnds(GLFWwindow* window, std::function<void()> keepWork);
