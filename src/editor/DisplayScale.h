#pragma once

struct GLFWwindow;

// The GUI drawn at the window's content scale, as large as the rest of the desktop: Dear ImGui's
// sizes scaled, and its text drawn at the scaled size rather than stretched. Where the platform
// scales the framebuffer itself (Wayland), the GUI's units are already the desktop's, and only
// the glyphs' density follows the framebuffer. At a scale of 1 nothing changes.
//
// The content scale is read before each frame: it changes when the window moves to a monitor of
// another scale or the desktop's setting changes, and GLFW's content-scale callback (FramePacer's)
// brings the frame that applies it.
class DisplayScale {
public:
    // Once Dear ImGui's context is made, before its fonts: scales its style to the window.
    explicit DisplayScale(GLFWwindow* window);
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

    // Before each frame, ahead of the fonts' and the backends' new frame: applies a new scale.
    // True when the font atlas must be made anew at atlasScale().
    bool prepareFrame();
    // The size, against the default, at which the font atlas is made: the GUI's scale where the
    // atlas is fixed (Dear ImGui before 1.92); 1 where Dear ImGui draws its glyphs at whatever
    // size the style asks for.
    float atlasScale() const;

    // The scale the GUI is drawn at, for sizes the editor gives Dear ImGui itself (a panel's
    // first size); 1 until a DisplayScale applies another.
    static float gui();

private:
    // The content scale, less what the framebuffer's own scale already gives.
    float wanted(float contentScale, float framebufferScale) const;
    void apply(float scale);

    GLFWwindow* window;
    float scale = 1.0f;
    // What the last frame's scales were.
    bool seen = false;
    float seenContentScale = 1.0f;
    float seenFramebufferScale = 1.0f;
};
