// StartupMemory: the shader compiler's state and the freed heap given back after the first frame.

#include "StartupMemory.h"
#include "OpenGLSupport.h"

#include <GLFW/glfw3.h> // pulls in the system OpenGL header

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifndef APIENTRY
#define APIENTRY
#endif

void StartupMemory::release()
{
    // A hint, from OpenGL 4.1 on and in ARB_ES2_compatibility: the compiler's state may go, and
    // comes back if a shader is built again. Mesa then frees the built-in functions' library,
    // several megabytes. Asked only of a context that offers it: a GLX address is never null.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (OpenGLSupport::atLeast(version, 4, 1) ||
        glfwExtensionSupported("GL_ARB_ES2_compatibility") == GLFW_TRUE) {
        using Release = void(APIENTRY*)();
        if (const auto releaseCompiler =
                reinterpret_cast<Release>(glfwGetProcAddress("glReleaseShaderCompiler")))
            releaseCompiler();
    }
    while (glGetError() != GL_NO_ERROR) {
    }
#ifdef __GLIBC__
    // glibc keeps freed pages within the heap; the driver's compilers free much once done.
    malloc_trim(0);
#endif
}
