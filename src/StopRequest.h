#pragma once

// Requests from outside the window to end the editor: SIGTERM (a logout, a service manager),
// SIGHUP (the terminal closed) and SIGINT (Ctrl+C in it) on POSIX; on Windows the console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events. Each only sets a flag, which the frame
// loop reads: it keeps the unsaved work and ends as a close does.
void listenForStopRequests();
bool stopRequested();
