// FramePresenter: each frame drawn and swapped, or only the part of it that changed.

#include "FramePresenter.h"

#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h> // pulls in the system OpenGL header

#include <algorithm>
#include <cmath>

namespace {

template <typename BoxType> bool empty(const BoxType& box)
{
    return box.x1 <= box.x0 || box.y1 <= box.y0;
}

template <typename BoxType> BoxType unite(const BoxType& a, const BoxType& b)
{
    if (empty(a))
        return b;
    if (empty(b))
        return a;
    return BoxType{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                   std::max(a.y1, b.y1)};
}

} // namespace

FramePresenter::FramePresenter(GLFWwindow* window, const ImVec4& clearColor)
    : window(window), clearColor(clearColor), backBuffer(window)
{
}

void FramePresenter::present(ImDrawData& frame)
{
    const FrameDamage::Change change = damage.compare(frame);
    if (change.extent == FrameDamage::Extent::None && backBuffer.showsParts()) {
        // Where it costs a pixel, the window system still sees each frame: one pixel it has
        // already is put again (the window tests count frames by the X server's damage reports).
        if (!screenLost)
            backBuffer.showPart(0, 0, 1, 1);
        return;
    }
    // The framebuffer's size as the renderer takes it, from the sizes the platform backend read
    // for this frame: asking the window system again would cost a round trip a frame.
    const int width = static_cast<int>(frame.DisplaySize.x * frame.FramebufferScale.x);
    const int height = static_cast<int>(frame.DisplaySize.y * frame.FramebufferScale.y);
    const Box whole{0, 0, width, height};
    // A frame that changes nothing is still swapped where the buffers are swapped, each frame
    // drawn reaching the window system: only what the back buffer lacks of it is drawn.
    Box changed = change.extent == FrameDamage::Extent::None ? Box{} : whole;
    if (change.extent == FrameDamage::Extent::Part) {
        // The pixels the change touches, and one around them for what the rasteriser rounds.
        const ImVec2 pos = frame.DisplayPos;
        const ImVec2 scale = frame.FramebufferScale;
        changed = Box{static_cast<int>(std::floor((change.rect.x - pos.x) * scale.x)) - 1,
                      static_cast<int>(std::floor((change.rect.y - pos.y) * scale.y)) - 1,
                      static_cast<int>(std::ceil((change.rect.z - pos.x) * scale.x)) + 1,
                      static_cast<int>(std::ceil((change.rect.w - pos.y) * scale.y)) + 1};
        changed = Box{std::max(changed.x0, 0), std::max(changed.y0, 0), std::min(changed.x1, width),
                      std::min(changed.y1, height)};
    }

    // The back buffer holds the last frame shown, or the one `age` swaps ago: what changed since
    // must be drawn again.
    const int age = backBuffer.showsParts() ? 1 : backBuffer.age();
    Box drawn = changed;
    if (age <= 0 || age - 1 > recentCount)
        drawn = whole;
    for (int i = 0; i < age - 1 && i < recentCount; ++i)
        drawn = unite(drawn, recent[static_cast<std::size_t>(i)]);
    std::copy_backward(recent.begin(), recent.end() - 1, recent.end());
    recent[0] = changed;
    recentCount = std::min(recentCount + 1, kFramesKept);

    const bool part =
        empty(drawn) || drawn.x0 > 0 || drawn.y0 > 0 || drawn.x1 < width || drawn.y1 < height;
    glViewport(0, 0, width, height);
    glClearColor(clearColor.x, clearColor.y, clearColor.z, clearColor.w);
    if (part) {
        clipTo(frame, drawn, height);
        cullTo(frame, drawn);
        glEnable(GL_SCISSOR_TEST);
        glScissor(drawn.x0, height - drawn.y1, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ImGui_ImplOpenGL3_RenderDrawData(&frame);

    if (!backBuffer.showsParts() || screenLost) {
        // A swap is also what makes the driver take the window's new size for its buffers: after
        // one, what the back buffer holds is not known, and the next frame is drawn whole.
        glfwSwapBuffers(window);
        if (backBuffer.showsParts()) {
            damage.forget();
            screenLost = false;
        }
        return;
    }
    backBuffer.showPart(drawn.x0, height - drawn.y1, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0);
}

// Narrows each draw command's clip rectangle to `box`, so that the renderer's scissor is exactly
// what it would be for the whole frame, cut to the box: the same pixels drawn the same way.
void FramePresenter::clipTo(ImDrawData& frame, const Box& box, int framebufferHeight) const
{
    const ImVec2 pos = frame.DisplayPos;
    const ImVec2 scale = frame.FramebufferScale;
    // The renderer's scissor, in GL's pixels (y growing up), as it computes it from a command.
    struct GlBox {
        int x0, y0, x1, y1;
    };
    const GlBox limit{box.x0, framebufferHeight - box.y1, box.x1, framebufferHeight - box.y0};
    for (int l = 0; l < frame.CmdListsCount; ++l) {
        for (ImDrawCmd& cmd : frame.CmdLists[l]->CmdBuffer) {
            const ImVec2 clipMin((cmd.ClipRect.x - pos.x) * scale.x,
                                 (cmd.ClipRect.y - pos.y) * scale.y);
            const ImVec2 clipMax((cmd.ClipRect.z - pos.x) * scale.x,
                                 (cmd.ClipRect.w - pos.y) * scale.y);
            if (clipMax.x <= clipMin.x || clipMax.y <= clipMin.y)
                continue;
            const int x = static_cast<int>(clipMin.x);
            const int y = static_cast<int>(static_cast<float>(framebufferHeight) - clipMax.y);
            const GlBox scissor{x, y, x + static_cast<int>(clipMax.x - clipMin.x),
                                y + static_cast<int>(clipMax.y - clipMin.y)};
            const GlBox cut{std::max(scissor.x0, limit.x0), std::max(scissor.y0, limit.y0),
                            std::min(scissor.x1, limit.x1), std::min(scissor.y1, limit.y1)};
            if (cut.x1 <= cut.x0 || cut.y1 <= cut.y0) {
                cmd.ClipRect = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
                continue;
            }
            // Values a quarter of a pixel inside the integers the renderer truncates them to, so
            // that it finds the cut box again, whatever the rounding of the way back.
            const float minX = static_cast<float>(cut.x0) + 0.25f;
            const float maxX = static_cast<float>(cut.x1) + 0.75f;
            const float maxY = static_cast<float>(framebufferHeight - cut.y0) - 0.25f;
            const float minY = maxY - static_cast<float>(cut.y1 - cut.y0) - 0.5f;
            cmd.ClipRect = ImVec4(pos.x + minX / scale.x, pos.y + minY / scale.y,
                                  pos.x + maxX / scale.x, pos.y + maxY / scale.y);
        }
    }
}

// Leaves out of each draw list what the clipped draw cannot show: the commands clipped away and
// the triangles wholly outside `box` (and a pixel around it), so that the renderer uploads and
// processes only what falls in the box. The triangles kept are drawn from the same vertices in
// the same order, with the same clip rectangles: the same pixels.
void FramePresenter::cullTo(ImDrawData& frame, const Box& box)
{
    const ImVec2 pos = frame.DisplayPos;
    const ImVec2 scale = frame.FramebufferScale;
    // The box in the draw data's coordinates.
    const float x0 = pos.x + static_cast<float>(box.x0 - 1) / scale.x;
    const float y0 = pos.y + static_cast<float>(box.y0 - 1) / scale.y;
    const float x1 = pos.x + static_cast<float>(box.x1 + 1) / scale.x;
    const float y1 = pos.y + static_cast<float>(box.y1 + 1) / scale.y;
    int totalIndices = 0;
    int totalVertices = 0;
    for (int l = 0; l < frame.CmdListsCount; ++l) {
        ImDrawList& list = *frame.CmdLists[l];
        keptCommands.resize(0);
        keptIndices.resize(0);
        keptVertices.resize(0);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            ImDrawCmd kept = cmd;
            kept.IdxOffset = static_cast<unsigned int>(keptIndices.Size);
            kept.VtxOffset = static_cast<unsigned int>(keptVertices.Size);
            kept.ElemCount = 0;
            if (cmd.UserCallback != nullptr) {
                keptCommands.push_back(kept);
                continue;
            }
            if (cmd.ClipRect.z <= cmd.ClipRect.x || cmd.ClipRect.w <= cmd.ClipRect.y)
                continue;
            const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
            unsigned int lowest = ~0u;
            unsigned int highest = 0;
            for (unsigned int i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImVec2& a = vertices[indices[i]].pos;
                const ImVec2& b = vertices[indices[i + 1]].pos;
                const ImVec2& c = vertices[indices[i + 2]].pos;
                if (std::max({a.x, b.x, c.x}) < x0 || std::min({a.x, b.x, c.x}) > x1 ||
                    std::max({a.y, b.y, c.y}) < y0 || std::min({a.y, b.y, c.y}) > y1)
                    continue;
                for (unsigned int corner = i; corner < i + 3; ++corner) {
                    keptIndices.push_back(indices[corner]);
                    lowest = std::min<unsigned int>(lowest, indices[corner]);
                    highest = std::max<unsigned int>(highest, indices[corner]);
                }
            }
            kept.ElemCount = static_cast<unsigned int>(keptIndices.Size) - kept.IdxOffset;
            if (kept.ElemCount == 0)
                continue;
            for (int i = static_cast<int>(kept.IdxOffset); i < keptIndices.Size; ++i)
                keptIndices[i] = static_cast<ImDrawIdx>(keptIndices[i] - lowest);
            const int from = keptVertices.Size;
            keptVertices.resize(from + static_cast<int>(highest - lowest) + 1);
            std::copy(vertices + lowest, vertices + highest + 1, keptVertices.Data + from);
            keptCommands.push_back(kept);
        }
        // The list is built again from the start next frame.
        list.CmdBuffer.swap(keptCommands);
        list.IdxBuffer.swap(keptIndices);
        list.VtxBuffer.swap(keptVertices);
        totalIndices += list.IdxBuffer.Size;
        totalVertices += list.VtxBuffer.Size;
    }
    frame.TotalIdxCount = totalIndices;
    frame.TotalVtxCount = totalVertices;
}
