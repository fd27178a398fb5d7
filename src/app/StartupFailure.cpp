// StartupFailure: what a failed start-up says on the console.

#include "StartupFailure.h"
#include "WindowSystem.h"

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

#ifdef __linux__
namespace {

// "no X display (DISPLAY unset)", or "no X display at DISPLAY=:5"
std::string noDisplay(const char* kind, const char* name, const char* value)
{
    std::string text = std::string("no ") + kind + " display ";
    if (value == nullptr || *value == '\0')
        return text + "(" + name + (value == nullptr ? " unset)" : " empty)");
    return text + "at " + name + "=" + value;
}

// The displays this build's GLFW looks for.
std::string displaysTried()
{
    std::string tried = noDisplay("X", "DISPLAY", std::getenv("DISPLAY"));
    if (WindowSystem::waylandBuilt())
        tried += " and " + noDisplay("Wayland", "WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY"));
    return tried;
}

} // namespace
#endif

std::string glfwInitFailureReason()
{
    std::string reason = takeGlfwError();
#ifdef __linux__
    // On Linux glfwInit fails when it finds no display it can open.
    reason += (reason.empty() ? "" : "; ") + displaysTried();
#endif
    return reason;
}
