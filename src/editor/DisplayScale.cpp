// DisplayScale: the GUI at the window's content scale.

#include "DisplayScale.h"
#include "ImGuiVersion.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <cmath>

// With a dynamic atlas (1.92) Dear ImGui scales its fonts with the style and makes glyphs at the
// size drawn.
#define VELKOR_STYLE_SCALES_FONTS VELKOR_IMGUI_HAS_DYNAMIC_ATLAS

namespace {

float guiScale = 1.0f;

// The default style, kept once so that each new scale starts from it rather than from a style
// scaled and rounded before.
const ImGuiStyle& unscaledStyle()
{
    static const ImGuiStyle style = ImGui::GetStyle();
    return style;
}

} // namespace

DisplayScale::DisplayScale(GLFWwindow* window) : window(window)
{
    unscaledStyle();
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    int width = 0;
    int height = 0;
    int pixelsWide = 0;
    int pixelsHigh = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetFramebufferSize(window, &pixelsWide, &pixelsHigh);
    apply(wanted(x, width > 0 && pixelsWide > 0
                        ? static_cast<float>(pixelsWide) / static_cast<float>(width)
                        : 1.0f));
}

float DisplayScale::wanted(float contentScale, float framebufferScale) const
{
    if (!(contentScale > 0.0f) || !(framebufferScale > 0.0f))
        return scale;
    const float wanted = contentScale / framebufferScale;
    // A window sized in pixels to the nearest one is not a scale of its own.
    return std::fabs(wanted - 1.0f) < 0.01f ? 1.0f : wanted;
}

bool DisplayScale::prepareFrame()
{
    // The framebuffer's scale as the platform backend saw it in the frame before; the first
    // time, before any frame, the one the constructor read holds.
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    const float framebufferScale = ImGui::GetIO().DisplayFramebufferScale.x;
    const bool first = !seen;
    const bool same = seen && x == seenContentScale && framebufferScale == seenFramebufferScale;
    seen = true;
    seenContentScale = x;
    seenFramebufferScale = framebufferScale;
    if (first || same)
        return false;
    const float next = wanted(x, framebufferScale);
    if (next == scale)
        return false;
    const float before = atlasScale();
    apply(next);
    return atlasScale() != before;
}

void DisplayScale::apply(float next)
{
    scale = next;
    guiScale = next;
    ImGuiStyle& style = ImGui::GetStyle();
    style = unscaledStyle();
    // At 1 the default style stays as it is, to the last rounding.
    if (next == 1.0f)
        return;
    style.ScaleAllSizes(next);
#if VELKOR_STYLE_SCALES_FONTS
    style.FontScaleDpi = next;
#endif
}

float DisplayScale::atlasScale() const
{
#if VELKOR_STYLE_SCALES_FONTS
    return 1.0f;
#else
    return scale;
#endif
}

float DisplayScale::gui()
{
    return guiScale;
}
