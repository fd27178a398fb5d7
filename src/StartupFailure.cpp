// StartupFailure: what a failed start-up says on the console.

#include "StartupFailure.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <iostream>

void reportStartupFailure(const char* failure, const std::string& reason)
{
    std::cerr << failure << '\n';
    if (!reason.empty())
        std::cerr << reason << '\n';
    std::cerr.flush();
}

std::string takeGlfwError()
{
    const char* description = nullptr;
    if (glfwGetError(&description) == GLFW_NO_ERROR || description == nullptr)
        return std::string();
    return description;
}

namespace {

// "no X display (DISPLAY unset)", or "no X display at DISPLAY=:5"
std::string noDisplay(const char* kind, const char* name, const char* value)
{
    std::string text = std::string("no ") + kind + " display ";
    if (value == nullptr || *value == '\0')
        return text + "(" + name + (value == nullptr ? " unset)" : " empty)");
    return text + "at " + name + "=" + value;
}

const char* environment(const char* name)
{
    return std::getenv(name);
}

} // namespace

std::string displaysTried(const char* (*variable)(const char* name), bool withWayland)
{
    std::string tried = noDisplay("X", "DISPLAY", variable("DISPLAY"));
    if (withWayland)
        tried += " and " + noDisplay("Wayland", "WAYLAND_DISPLAY", variable("WAYLAND_DISPLAY"));
    return tried;
}

std::string glfwInitFailureReason()
{
    std::string reason = takeGlfwError();
#ifdef __linux__
    // On Linux glfwInit fails when it finds no display it can open.
#if GLFW_VERSION_MAJOR > 3 || GLFW_VERSION_MINOR >= 4
    const bool withWayland = glfwPlatformSupported(GLFW_PLATFORM_WAYLAND) == GLFW_TRUE;
#else
    const bool withWayland = false; // GLFW 3.3 as Debian 12 builds it: X11 only
#endif
    reason += (reason.empty() ? "" : "; ") + displaysTried(environment, withWayland);
#endif
    return reason;
}
