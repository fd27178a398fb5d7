#include "CodeEditor.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kPathBufferSize = 256;
constexpr std::size_t kTextBufferSize = 16384;
constexpr int kTextFieldLines = 16;

void refill(std::vector<char>& buffer, const std::string& text)
{
    std::fill(buffer.begin(), buffer.end(), '\0');
    text.copy(buffer.data(), std::min(text.size(), buffer.size() - 1));
}

bool fitsEditingBuffer(const std::string& text)
{
    return text.size() < kTextBufferSize && text.find('\0') == std::string::npos;
}

// Reads up to the end of the stream. The size hint only spares reallocations:
// one spare byte lets the read that meets the end of file land in place.
bool readToEnd(std::istream& in, std::size_t sizeHint, std::string& text)
{
    text.resize(sizeHint + 1);
    std::size_t length = 0;
    for (;;) {
        in.read(&text[length], static_cast<std::streamsize>(text.size() - length));
        length += static_cast<std::size_t>(in.gcount());
        if (in.bad())
            return false;
        if (in.eof())
            break;
        text.resize(std::max<std::size_t>(text.size() * 2, 1 << 16));
    }
    text.resize(length);
    return true;
}

} // namespace

void CodeEditor::render()
{
    // Without an imgui.ini entry: right of the main panel's default spot, wide enough for
    // 80 columns and the path field's label. imgui.ini wins once it has the panel.
    ImGui::SetNextWindowPos(ImVec2(300.0f, 60.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(640.0f, 320.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Code Editor");

    static char filePathBuffer[kPathBufferSize];
    std::memset(filePathBuffer, 0, sizeof filePathBuffer);
    filePath.copy(filePathBuffer, std::min(filePath.size(), sizeof filePathBuffer - 1));
    if (ImGui::InputText("File Path", filePathBuffer, sizeof filePathBuffer))
        filePath = filePathBuffer;

    static std::vector<char> textBufferVec(kTextBufferSize);
    if (!content.empty())
        refill(textBufferVec, content);

    const ImGuiInputTextFlags textFlags = readOnly ? ImGuiInputTextFlags_ReadOnly : 0;
    const ImVec2 textSize(-FLT_MIN, ImGui::GetTextLineHeight() * kTextFieldLines);
    if (ImGui::InputTextMultiline("##Code Editor", textBufferVec.data(), textBufferVec.size(),
                                  textSize, textFlags))
        content = textBufferVec.data();

    if (ImGui::Button("Save")) {
        if (filePath.empty())
            std::cerr << "Error: No file path specified!" << std::endl;
        else
            saveFile(filePath);
    }
    ImGui::SameLine();
    if (ImGui::Button("Load")) {
        if (filePath.empty()) {
            std::cerr << "Error: No file path specified!" << std::endl;
        } else {
            loadFile(filePath);
            refill(textBufferVec, content);
        }
    }

    if (readOnly)
        ImGui::TextUnformatted(
            "Read-only: the document is longer than 16383 bytes or holds a zero byte");

    ImGui::End();
}

void CodeEditor::loadFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file) {
        std::cerr << "Failed to load file: " << path << std::endl;
        return;
    }

    std::error_code sizeError;
    std::uintmax_t sizeHint = std::filesystem::file_size(path, sizeError);
    if (sizeError)
        sizeHint = 0;

    std::string text;
    if (!readToEnd(file, static_cast<std::size_t>(sizeHint), text)) {
        std::cerr << "Failed to load file: " << path << std::endl;
        return;
    }
    content.swap(text);
    readOnly = !fitsEditingBuffer(content);
}

void CodeEditor::saveFile(const std::string& path)
{
    std::ofstream file(path);
    if (!file) {
        std::cerr << "Failed to save file: " << path << std::endl;
        return;
    }
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (!file)
        std::cerr << "Failed to save file: " << path << std::endl;
}
