// RasterizerThreads where the driver reads the process's environment.

#include "RasterizerThreads.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <string>

RasterizerThreads::RasterizerThreads()
{
    // A value the user set, even an empty one, is kept, and the destructor then leaves it alone.
    if (std::getenv("LP_NUM_THREADS") != nullptr)
        return;
    long pixels = 0;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor))
            pixels = static_cast<long>(mode->width) * mode->height;
    // 1920 x 1080 gives 0 threads, 3840 x 2160 gives 3; an unknown screen gives 0.
    set = setenv("LP_NUM_THREADS", std::to_string(forScreen(pixels)).c_str(), 0) == 0;
}

RasterizerThreads::~RasterizerThreads()
{
    if (set)
        unsetenv("LP_NUM_THREADS");
}
