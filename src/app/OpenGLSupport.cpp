// OpenGLSupport: whether the context can run the renderer, asked of the driver itself.

#include "OpenGLSupport.h"

#include <GLFW/glfw3.h> // pulls in the system OpenGL header

#include <cstdio>

#ifndef APIENTRY
#define APIENTRY
#endif

namespace {

// From OpenGL 2.0 on; the system header may not declare them, so they are loaded.
constexpr GLenum kFragmentShader = 0x8B30;
constexpr GLenum kVertexShader = 0x8B31;
constexpr GLenum kCompileStatus = 0x8B81;
constexpr GLenum kLinkStatus = 0x8B82;
constexpr GLenum kShadingLanguageVersion = 0x8B8C;

// Filled by load() while a context is current. A non-null address alone proves little, since GLX
// gives one even for names it does not know, which is why the constructor compares versions before
// it loads these.
struct ShaderCalls {
    GLuint(APIENTRY* createShader)(GLenum);
    void(APIENTRY* shaderSource)(GLuint, GLsizei, const char* const*, const GLint*);
    void(APIENTRY* compileShader)(GLuint);
    void(APIENTRY* getShaderiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* deleteShader)(GLuint);
    GLuint(APIENTRY* createProgram)();
    void(APIENTRY* attachShader)(GLuint, GLuint);
    void(APIENTRY* linkProgram)(GLuint);
    void(APIENTRY* getProgramiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* deleteProgram)(GLuint);

    // The pointer type is deduced from the member passed in, so each address is cast to that
    // member's own signature.
    template <typename Function> static bool load(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(glfwGetProcAddress(name));
        return function != nullptr;
    }

    bool load()
    {
        // Stops at the first name not found and leaves the later members as they were, so nothing
        // may be called through the table unless this returned true.
        return load(createShader, "glCreateShader") && load(shaderSource, "glShaderSource") &&
               load(compileShader, "glCompileShader") && load(getShaderiv, "glGetShaderiv") &&
               load(deleteShader, "glDeleteShader") && load(createProgram, "glCreateProgram") &&
               load(attachShader, "glAttachShader") && load(linkProgram, "glLinkProgram") &&
               load(getProgramiv, "glGetProgramiv") && load(deleteProgram, "glDeleteProgram");
    }
};

// Shaders in the renderer's language version, with the features its own use: in and out
// variables, a uniform matrix, a texture lookup.
const char* const kVertexSource = "#version 130\n"
                                  "uniform mat4 transform;\n"
                                  "in vec2 corner;\n"
                                  "out vec2 place;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    place = corner;\n"
                                  "    gl_Position = transform * vec4(corner, 0.0, 1.0);\n"
                                  "}\n";
const char* const kFragmentSource = "#version 130\n"
                                    "uniform sampler2D image;\n"
                                    "in vec2 place;\n"
                                    "out vec4 colour;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    colour = texture(image, place);\n"
                                    "}\n";

// Gives a shader the caller has to delete, or 0, which OpenGL never uses as a shader's name, when
// it cannot be created or does not compile. A failed shader is deleted here.
GLuint compiled(const ShaderCalls& gl, GLenum kind, const char* source)
{
    const GLuint shader = gl.createShader(kind);
    if (shader == 0)
        return 0;
    gl.shaderSource(shader, 1, &source, nullptr);
    gl.compileShader(shader);
    // Starts as false, so a query that writes nothing counts as a failure.
    GLint status = GL_FALSE;
    gl.getShaderiv(shader, kCompileStatus, &status);
    if (status != GL_TRUE) {
        gl.deleteShader(shader);
        return 0;
    }
    return shader;
}

// Builds the pair once and draws nothing. Both shaders are compiled even if the first fails, so
// each is checked for 0 again before it is deleted.
bool shadersLink(const ShaderCalls& gl)
{
    const GLuint vertex = compiled(gl, kVertexShader, kVertexSource);
    const GLuint fragment = compiled(gl, kFragmentShader, kFragmentSource);
    GLint status = GL_FALSE;
    if (vertex != 0 && fragment != 0) {
        if (const GLuint program = gl.createProgram()) {
            gl.attachShader(program, vertex);
            gl.attachShader(program, fragment);
            gl.linkProgram(program);
            gl.getProgramiv(program, kLinkStatus, &status);
            // The link status is already read. Deleting the program also detaches the shaders, so
            // the deletions below can free them.
            gl.deleteProgram(program);
        }
    }
    if (vertex != 0)
        gl.deleteShader(vertex);
    if (fragment != 0)
        gl.deleteShader(fragment);
    // Clears the error flags the trial may have raised, so that a later glGetError does not report
    // them as its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    return status == GL_TRUE;
}

// glGetString returns null for a name the driver does not know, and a std::string must not be
// built from null.
std::string text(GLenum name)
{
    const GLubyte* value = glGetString(name);
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
}

} // namespace

bool OpenGLSupport::atLeast(const char* version, int major, int minor)
{
    int haveMajor = 0;
    int haveMinor = 0;
    // Both numbers must be read from the very start: "2.1 Mesa 22.3.6" gives 2 and 1, while
    // "OpenGL ES 3.0" gives none and is refused.
    if (version == nullptr || std::sscanf(version, "%d.%d", &haveMajor, &haveMinor) != 2)
        return false;
    // The minor number counts only when the majors are equal: against 1.30, "4.50" passes by its
    // major and "1.20" fails as 20 < 30.
    return haveMajor > major || (haveMajor == major && haveMinor >= minor);
}

// Goes from the plain version checks to the trial build and stops at the first failure. An empty
// shortfall at the end is what usable() reports as success.
OpenGLSupport::OpenGLSupport()
{
    const std::string version = text(GL_VERSION);
    const std::string offered = "; the driver offers " + (version.empty() ? "none" : version);
    if (!atLeast(version.c_str(), 3, 0)) {
        shortfall = "OpenGL 3.0 or later is needed" + offered;
        return;
    }
    const std::string glsl = text(kShadingLanguageVersion);
    if (!atLeast(glsl.c_str(), 1, 30)) {
        shortfall = "GLSL 1.30 or later is needed" + offered + " with GLSL " +
                    (glsl.empty() ? "none" : glsl);
        return;
    }
    ShaderCalls gl{};
    if (!gl.load() || !shadersLink(gl))
        shortfall = "OpenGL 3.0 shaders (GLSL 1.30) are needed, and they do not build" + offered +
                    " with GLSL " + glsl;
}
