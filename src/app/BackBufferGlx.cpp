// BackBuffer on X11: GLX_EXT_buffer_age and GLX_MESA_copy_sub_buffer, where the driver offers them.

#include "BackBuffer.h"

#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <cstring>

namespace {

// Whether the space-separated list names `name` as a whole word.
bool listed(const char* list, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

} // namespace

BackBuffer::BackBuffer(GLFWwindow* window) : window(window)
{
#if GLFW_VERSION_MAJOR > 3 || GLFW_VERSION_MINOR >= 4
    // On Wayland there is no GLX to ask.
    if (glfwGetPlatform() != GLFW_PLATFORM_X11)
        return;
#endif
    Display* display = glfwGetX11Display();
    const GLXWindow drawable = display != nullptr ? glfwGetGLXWindow(window) : None;
    // Only what these calls failed at counts as failed.
    glfwGetError(nullptr);
    if (drawable == None)
        return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr)
        return;
    ageKnown = listed(extensions, "GLX_EXT_buffer_age");
    if (listed(extensions, "GLX_MESA_copy_sub_buffer"))
        copySubBuffer = glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
}

int BackBuffer::age() const
{
    if (!ageKnown)
        return 0;
    unsigned int age = 0;
    glXQueryDrawable(glfwGetX11Display(), glfwGetGLXWindow(window), GLX_BACK_BUFFER_AGE_EXT, &age);
    return static_cast<int>(age);
}

void BackBuffer::showPart(int x, int y, int width, int height) const
{
    reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(copySubBuffer)(
        glfwGetX11Display(), glfwGetGLXWindow(window), x, y, width, height);
}
