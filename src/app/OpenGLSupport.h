#pragma once

#include <string>

// Whether the OpenGL context current on this thread can run the GUI's renderer: OpenGL 3.0 or
// later, whose GLSL 1.30 shaders compile and link. Asked once, after the context is made and
// before the renderer is set up, which would otherwise fail in its first frame.
class OpenGLSupport {
public:
    OpenGLSupport();

    bool usable() const
    {
        return shortfall.empty();
    }
    // What is needed and what the driver offers: "OpenGL 3.0 or later is needed; the driver
    // offers 2.1 Mesa 22.3.6". Empty when usable.
    const std::string& reason() const
    {
        return shortfall;
    }

    // Whether a GL_VERSION or GL_SHADING_LANGUAGE_VERSION string ("2.1 Mesa 22.3.6", "4.50")
    // names at least major.minor.
    static bool atLeast(const char* version, int major, int minor);

private:
    std::string shortfall;
};
