#pragma once

#include <functional>

struct GLFWwindow;

// Requests from outside the window to end the editor: SIGTERM (a logout, a service manager),
// SIGHUP (the terminal closed) and SIGINT (Ctrl+C in it) on POSIX; on Windows the console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events. Each only sets a flag, which the frame
// loop reads: it keeps the unsaved work and ends as a close does.
void listenForStopRequests();
bool stopRequested();

// A logoff or a shutdown reaches a Windows program that shows a window as WM_ENDSESSION, not as
// a console event, and the process may be ended as soon as the message has been handled:
// `keepWork` runs inside it. Once the frame loop has begun; nothing on other platforms, where
// the session's end comes as SIGTERM or SIGHUP.
void keepWorkWhenTheSessionEnds(GLFWwindow* window, std::function<void()> keepWork);
