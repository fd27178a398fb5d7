// WindowSystem: the platform's side of the window, as GLFW offers it.

#include "WindowSystem.h"

#include <GLFW/glfw3.h>

#include <cstdlib>

#define VELKOR_GLFW_PLATFORMS (GLFW_VERSION_MAJOR > 3 || GLFW_VERSION_MINOR >= 4)

namespace {

constexpr double kRefreshUnknown = 60.0;

#if VELKOR_GLFW_PLATFORMS
bool onWayland()
{
    return glfwGetPlatform() == GLFW_PLATFORM_WAYLAND;
}
#else
bool onWayland()
{
    return false; // GLFW 3.3 as Debian 12 builds it: X11 only
}
#endif

// The monitor whose area holds the window's centre, or nullptr.
GLFWmonitor* monitorUnder(GLFWwindow* window)
{
    if (onWayland())
        return nullptr; // a Wayland window does not know where it is
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    const int centreX = x + width / 2;
    const int centreY = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        int left = 0;
        int top = 0;
        glfwGetMonitorPos(monitors[i], &left, &top);
        if (mode != nullptr && centreX >= left && centreX < left + mode->width && centreY >= top &&
            centreY < top + mode->height)
            return monitors[i];
    }
    return nullptr;
}

} // namespace

void WindowSystem::choose()
{
#if VELKOR_GLFW_PLATFORMS
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool waylandNamed = wayland != nullptr && *wayland != '\0';
    if (!waylandNamed && glfwPlatformSupported(GLFW_PLATFORM_X11) == GLFW_TRUE)
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_X11);
#endif
}

void WindowSystem::hintWindow()
{
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    // The GUI is drawn with neither depth nor stencil tests: the smallest depth buffer and no
    // stencil, half the 3.5 MB that llvmpipe's default one takes at 1280 x 720. Not none:
    // without one llvmpipe rasterises by another path, which rounds a frame drawn in part
    // otherwise than the same frame drawn whole.
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
#if VELKOR_GLFW_PLATFORMS
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, VELKOR_APP_ID);
#endif
}

void WindowSystem::paceSwaps()
{
    // Mesa's EGL on Wayland waits for the go-ahead by default: asked for no wait there.
    glfwSwapInterval(onWayland() ? 0 : 1);
}

bool WindowSystem::waylandBuilt()
{
#if VELKOR_GLFW_PLATFORMS
    return glfwPlatformSupported(GLFW_PLATFORM_WAYLAND) == GLFW_TRUE;
#else
    return false;
#endif
}

bool WindowSystem::takesWindowIcon()
{
    return !onWayland();
}

double WindowSystem::refreshRate(GLFWwindow* window)
{
    GLFWmonitor* monitor = monitorUnder(window);
    if (monitor == nullptr)
        monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    return mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : kRefreshUnknown;
}
