#pragma once

#include <string>

// A start-up failure on the console: the fixed line that says what failed, then one that says
// why. Both on standard error, flushed at once.
void reportStartupFailure(const char* failure, const std::string& reason);

// GLFW's description of its latest error, taken (and so cleared) from it; "" if it has none.
std::string takeGlfwError();

// Why glfwInit failed: GLFW's description, and on Linux the displays it looked for, as "no X
// display (DISPLAY unset) and no Wayland display (WAYLAND_DISPLAY unset)".
std::string glfwInitFailureReason();
