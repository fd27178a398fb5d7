// Stop requests from console events and the session's end, as a flag for the frame loop.

#include "StopRequest.h"

#include <windows.h>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include <csignal>
#include <utility>

namespace {

volatile std::sig_atomic_t requested = 0;

// Runs on a thread of the system's. The loop may be waiting for events: the empty event wakes
// it. For a close, a logoff or a shutdown the process ends when this returns, so it never does:
// the process ends when main returns, once the work is kept (or when the system stops waiting).
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        requested = 1;
        glfwPostEmptyEvent();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        requested = 1;
        glfwPostEmptyEvent();
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

WNDPROC windowProcedure = nullptr;
std::function<void()> keepWorkAtSessionEnd;

LRESULT CALLBACK onWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENDSESSION && wParam) {
        requested = 1;
        if (keepWorkAtSessionEnd)
            keepWorkAtSessionEnd();
    }
    return CallWindowProcW(windowProcedure, window, message, wParam, lParam);
}

} // namespace

void listenForStopRequests()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopRequested()
{
    return requested != 0;
}

// The console's events post the empty event themselves.
StopRequestWake::StopRequestWake() {}

StopRequestWake::~StopRequestWake() {}

void StopRequestWake::run() {}

void keepWorkWhenTheSessionEnds(GLFWwindow* window, std::function<void()> keepWork)
{
    // In front of the procedures GLFW and Dear ImGui's backend put on the window; the backend's
    // shutdown puts GLFW's back, which ends this too.
    keepWorkAtSessionEnd = std::move(keepWork);
    const HWND handle = glfwGetWin32Window(window);
    windowProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(handle, GWLP_WNDPROC));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(onWindowMessage));
}
