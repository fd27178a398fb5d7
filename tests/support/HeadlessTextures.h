#pragma once

// Test support: what a renderer does with the font atlas's textures after a frame, for a Dear
// ImGui context with no renderer behind it. From 1.92 on the atlas makes glyphs as they are drawn
// and asks the renderer to make and update its textures; before it there is nothing to do.

#include "ImGuiVersion.h"

#include <imgui.h>

inline void takeTextures()
{
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
        if (texture->Status == ImTextureStatus_WantCreate) {
            texture->SetTexID(static_cast<ImTextureID>(texture->UniqueID));
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantUpdates) {
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantDestroy && texture->UnusedFrames > 0) {
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
        }
    }
#endif
}

// Sets the context up as such a renderer: before 1.92, with the atlas built.
inline void renderWithoutWindow(ImGuiIO& io)
{
#if VELKOR_IMGUI_HAS_DYNAMIC_ATLAS
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
#else
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
#endif
}
