// FrameDamage: the part of the picture that a frame changes.

#include "FrameDamage.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// A strong enough 64-bit mix: two triangles that differ hash alike once in 2^64 pairs.
std::uint64_t mix(std::uint64_t hash, std::uint64_t word)
{
    // The product carries a difference only towards the higher bits; the shift folds them back
    // down before the next word. Chained calls make the result depend on the order of the words.
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 31);
}

// Hashes bits, not values: 0.0 and -0.0 differ here, which at worst reports a change nobody sees.
std::uint64_t hashVertex(const ImDrawVert& v)
{
    std::uint64_t pos;
    std::uint64_t uv;
    std::uint32_t col;
    static_assert(sizeof pos == sizeof v.pos && sizeof uv == sizeof v.uv &&
                  sizeof col == sizeof v.col);
    std::memcpy(&pos, &v.pos, sizeof pos);
    std::memcpy(&uv, &v.uv, sizeof uv);
    std::memcpy(&col, &v.col, sizeof col);
    return mix(mix(mix(0xCBF29CE484222325ull, pos), uv), col);
}

bool sameVec(const ImVec2& a, const ImVec2& b)
{
    return a.x == b.x && a.y == b.y;
}

bool sameRect(const ImVec4& a, const ImVec4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

ImVec4 unite(const ImVec4& a, const ImVec4& b)
{
    return ImVec4(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w));
}

// Rectangles that do not meet give an inverted one, which empty() catches: (0, 0, 10, 10) and (20,
// 0, 30, 10) give (20, 0, 10, 10), whose right edge lies left of its left edge.
ImVec4 intersect(const ImVec4& a, const ImVec4& b)
{
    return ImVec4(std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w));
}

bool empty(const ImVec4& r)
{
    return r.z <= r.x || r.w <= r.y;
}

// Accumulates the changed rectangle.
struct Region {
    bool any = false;
    ImVec4 rect;

    void add(const ImVec4& r)
    {
        if (empty(r))
            return;
        // The first rectangle replaces `rect` instead of joining it; the zero rectangle it starts
        // as would stretch the region to the origin.
        rect = any ? unite(rect, r) : r;
        any = true;
    }
};

// With no clip that shows anything this is the zero rectangle, which Region::add ignores.
ImVec4 listBounds(const std::vector<ImVec4>& clips)
{
    Region region;
    for (const ImVec4& clip : clips)
        region.add(clip);
    return region.rect;
}

// Adds what differs between two runs of triangles of one draw command, of which `clip` shows.
void diffCommand(const std::vector<std::uint64_t>& oldTriangles,
                 const std::vector<ImVec4>& oldBounds,
                 const std::vector<std::uint64_t>& newTriangles,
                 const std::vector<ImVec4>& newBounds, const ImVec4& clip, Region& region)
{
    // The common head and tail are drawn alike and in the same order.
    std::size_t head = 0;
    const std::size_t shorter = std::min(oldTriangles.size(), newTriangles.size());
    while (head < shorter && oldTriangles[head] == newTriangles[head])
        ++head;
    if (head == oldTriangles.size() && head == newTriangles.size())
        return;
    std::size_t tail = 0;
    // Stopping at `shorter - head` keeps the tail from counting triangles of the head again. For A
    // A against A A A the head is 2 and the tail 0, leaving the third A as new; otherwise `oldEnd
    // - head` would wrap below zero.
    while (tail < shorter - head && oldTriangles[oldTriangles.size() - 1 - tail] ==
                                        newTriangles[newTriangles.size() - 1 - tail])
        ++tail;
    const std::size_t oldEnd = oldTriangles.size() - tail;
    const std::size_t newEnd = newTriangles.size() - tail;

    // Between them: the triangles only one frame has, and those both have, which must keep their
    // order for the pixels outside the change to stay as they were.
    std::unordered_map<std::uint64_t, int> unmatched;
    unmatched.reserve(oldEnd - head);
    // Counted, as the same triangle may be drawn more than once. Old A B C against new A X C
    // leaves only B here; X finds no partner and is added below, and B is added by the pass over
    // the old triangles.
    for (std::size_t i = head; i < oldEnd; ++i)
        ++unmatched[oldTriangles[i]];
    std::vector<std::uint64_t> keptNew;
    for (std::size_t i = head; i < newEnd; ++i) {
        auto found = unmatched.find(newTriangles[i]);
        if (found != unmatched.end() && found->second > 0) {
            --found->second;
            keptNew.push_back(newTriangles[i]);
        } else {
            region.add(intersect(newBounds[i], clip));
        }
    }
    std::size_t kept = 0;
    bool sameOrder = true;
    for (std::size_t i = head; i < oldEnd; ++i) {
        auto found = unmatched.find(oldTriangles[i]);
        // Every old triangle in this range was entered above, so `found` is valid. A count still
        // above zero means that the new frame has fewer copies; which copy is taken as gone does
        // not matter to the region, since their bounds are equal.
        if (found->second > 0) {
            --found->second;
            region.add(intersect(oldBounds[i], clip));
        } else {
            // Old A B C D against new A C B D keeps B and C, but `keptNew` is C B: the order
            // differs. Where such triangles overlap, blending gives other pixels, so the whole
            // clip is added.
            sameOrder = sameOrder && kept < keptNew.size() && keptNew[kept] == oldTriangles[i];
            ++kept;
        }
    }
    if (!sameOrder)
        region.add(clip);
}

} // namespace

// The next compare still records its frame, so the one after that can be partial again.
void FrameDamage::forget()
{
    known = false;
}

// Records every triangle of the frame even once the answer is known to be Whole, because the next
// call needs a complete record to compare with.
FrameDamage::Change FrameDamage::compare(const ImDrawData& frame)
{
    // This frame's triangles, kept for the next comparison.
    std::swap(spare, lists);
    // After the swap `spare` is the previous frame and `lists` the one before it, whose storage is
    // overwritten here.
    lists.resize(static_cast<std::size_t>(frame.CmdListsCount));
    // Unequal list counts must end up as Whole: `spare[l]` below is indexed with this frame's
    // count.
    bool whole = !known || !sameVec(frame.DisplayPos, displayPos) ||
                 !sameVec(frame.DisplaySize, displaySize) ||
                 !sameVec(frame.FramebufferScale, framebufferScale) || spare.size() != lists.size();
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    // A texture the renderer is still to make or change: its old pixels may be drawn anywhere.
    if (frame.Textures != nullptr)
        for (const ImTextureData* texture : *frame.Textures)
            whole = whole || texture->Status != ImTextureStatus_OK;
#endif
    Region region;
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const ImDrawList& drawList = *frame.CmdLists[static_cast<int>(l)];
        List& record = lists[l];
        // Serves only as an identity to compare in the next call; it is never followed from there.
        record.list = &drawList;
        record.commands.resize(static_cast<std::size_t>(drawList.CmdBuffer.Size));
        // Each vertex once, as the triangles of a quad share theirs.
        vertexHashes.resize(static_cast<std::size_t>(drawList.VtxBuffer.Size));
        for (int v = 0; v < drawList.VtxBuffer.Size; ++v)
            vertexHashes[static_cast<std::size_t>(v)] = hashVertex(drawList.VtxBuffer[v]);
        for (int c = 0; c < drawList.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = drawList.CmdBuffer[c];
            Command& command = record.commands[static_cast<std::size_t>(c)];
            command.clipRect = cmd.ClipRect;
            command.texture = ImGuiVersion::textureOf(cmd);
            // The record still holds triangles from an older frame; clearing drops them but keeps
            // their capacity.
            command.triangles.clear();
            command.bounds.clear();
            // A callback draws what it likes.
            whole = whole || cmd.UserCallback != nullptr;
            for (unsigned int i = 0; i + 3 <= cmd.ElemCount; i += 3) {
                std::uint64_t hash = 0xCBF29CE484222325ull;
                // Starts inside out, so that the first vertex sets all four sides: (10, 5), (30,
                // 5) and (30, 20) give (10, 5, 30, 20).
                ImVec4 bounds(3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f);
                for (unsigned int k = 0; k < 3; ++k) {
                    const ImDrawIdx index =
                        drawList.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)];
                    const unsigned int vertex = cmd.VtxOffset + index;
                    const ImDrawVert& v = drawList.VtxBuffer[static_cast<int>(vertex)];
                    // Takes the vertex's content, not its index: a triangle whose vertices merely
                    // moved along in the buffer still matches.
                    hash = mix(hash, vertexHashes[vertex]);
                    bounds = unite(bounds, ImVec4(v.pos.x, v.pos.y, v.pos.x, v.pos.y));
                }
                command.triangles.push_back(hash);
                command.bounds.push_back(bounds);
            }
        }
        // `whole` may turn true only at a later list; what earlier lists added to the region is
        // then disregarded.
        if (whole)
            continue;
        const List& before = spare[l];
        bool sameCommands =
            before.list == record.list && before.commands.size() == record.commands.size();
        // Stops at the first mismatch, and does not start when the counts differ, so
        // `before.commands[c]` stays in range.
        for (std::size_t c = 0; sameCommands && c < record.commands.size(); ++c)
            sameCommands = sameRect(before.commands[c].clipRect, record.commands[c].clipRect) &&
                           before.commands[c].texture == record.commands[c].texture;
        if (!sameCommands) {
            // Another window, or its commands cut otherwise: all either frame showed of it.
            std::vector<ImVec4> clips;
            for (const Command& command : before.commands)
                clips.push_back(command.clipRect);
            for (const Command& command : record.commands)
                clips.push_back(command.clipRect);
            region.add(listBounds(clips));
            continue;
        }
        for (std::size_t c = 0; c < record.commands.size(); ++c)
            diffCommand(before.commands[c].triangles, before.commands[c].bounds,
                        record.commands[c].triangles, record.commands[c].bounds,
                        record.commands[c].clipRect, region);
    }

    // Stored before any return, so that each result, None included, leaves this frame as the one
    // to compare with.
    known = true;
    displayPos = frame.DisplayPos;
    displaySize = frame.DisplaySize;
    framebufferScale = frame.FramebufferScale;
    if (whole)
        return Change{Extent::Whole, ImVec4()};
    if (!region.any)
        return Change{Extent::None, ImVec4()};
    const ImVec4 display(displayPos.x, displayPos.y, displayPos.x + displaySize.x,
                         displayPos.y + displaySize.y);
    // Changes wholly outside the display count as None. On an 800 by 600 display at the origin,
    // (780, 590, 900, 700) becomes (780, 590, 800, 600).
    const ImVec4 rect = intersect(region.rect, display);
    if (empty(rect))
        return Change{Extent::None, ImVec4()};
    return Change{Extent::Part, rect};
}
