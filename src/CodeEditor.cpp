#include "CodeEditor.h"
#include "SafeSave.h"
#include "SystemMemory.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kPathBufferSize = 256;
constexpr std::size_t kTextBufferSize = 16384;
constexpr int kTextFieldLines = 16;
constexpr char kTextFieldLabel[] = "##Code Editor";
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

constexpr char kDoesNotFitNotice[] =
    "Read-only: the document is longer than 16383 bytes or holds a zero byte";
#if IMGUI_VERSION_NUM < 19120
constexpr char kUnkeptBytesNotice[] =
    "Read-only: this Dear ImGui's text field would change some of the document's bytes";
#endif

void refill(std::vector<char>& buffer, const std::string& text)
{
    std::fill(buffer.begin(), buffer.end(), '\0');
    text.copy(buffer.data(), std::min(text.size(), buffer.size() - 1));
}

bool fitsEditingBuffer(const std::string& text)
{
    return text.size() < kTextBufferSize && text.find('\0') == std::string::npos;
}

#if IMGUI_VERSION_NUM < 19120
// Before 1.91.2 the text field edits a copy in its own character type and writes all of it back:
// bytes that are not strict UTF-8, and characters that type cannot hold, come back changed.
bool textFieldKeepsEveryByte(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead >= 0x80 && (lead < 0xc2 || lead > 0xf4))
            return false;
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        unsigned codePoint = length == 1 ? lead : lead & (0x7f >> length);
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3f);
        }
        const bool overlong =
            (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        const unsigned largest = sizeof(ImWchar) == 2 ? 0xffff : 0x10ffff;
        if (overlong || surrogate || codePoint > largest)
            return false;
        p += length;
    }
    return true;
}
#endif

const char* readOnlyNoticeFor(const std::string& text)
{
    if (!fitsEditingBuffer(text))
        return kDoesNotFitNotice;
#if IMGUI_VERSION_NUM < 19120
    if (!textFieldKeepsEveryByte(text))
        return kUnkeptBytesNotice;
#endif
    return nullptr;
}

// The field would otherwise keep its undo history for the next activation and replay it over
// whatever text the buffer holds by then. An owner of 0 is the state of a field never used.
void dropUndoHistory(ImGuiID field)
{
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field))
        state->ID = 0;
}

// The path field holds UTF-8; Windows would read a narrow path in the ANSI code page.
std::filesystem::path fileSystemPath(const std::string& utf8)
{
#if defined(_WIN32) && defined(__cpp_char8_t)
    return std::u8string(utf8.begin(), utf8.end());
#elif defined(_WIN32)
    return std::filesystem::u8path(utf8);
#else
    return utf8;
#endif
}

// Reads up to `room` more bytes after the first `length` of `text`, which ends up holding just
// what it has read; returns how many came.
std::size_t readMore(std::istream& in, std::string& text, std::size_t length, std::size_t room)
{
    std::size_t got = 0;
#ifdef __cpp_lib_string_resize_and_overwrite
    // The read lands in storage that nothing filled first.
    text.resize_and_overwrite(length + room, [&](char* data, std::size_t) {
        in.read(data + length, static_cast<std::streamsize>(room));
        got = static_cast<std::size_t>(in.gcount());
        return length + got;
    });
#else
    text.resize(length + room);
    in.read(&text[length], static_cast<std::streamsize>(room));
    got = static_cast<std::size_t>(in.gcount());
    text.resize(length + got);
#endif
    return got;
}

// A load smaller than this does not ask how much memory is available: asking costs about as
// much as reading a megabyte, and an allocation this small that fails is caught all the same.
constexpr std::size_t kAskedFrom = std::size_t{16} << 20;

// Reads up to the end of the stream without ever holding more than the memory available. While
// the text grows it holds the old storage beside the new, which a string makes at least twice as
// large. The size hint only spares reallocations: one spare byte lets the read that meets the
// end of file land in place.
bool readToEnd(std::istream& in, std::size_t sizeHint, std::string& text)
{
    std::size_t available = 0; // not asked yet
    const auto mayHold = [&available](std::size_t bytes) {
        if (bytes < kAskedFrom)
            return true;
        if (available == 0)
            available = memoryAvailableForLoad();
        return bytes <= available;
    };
    if (sizeHint >= kNoLimit / 3 || !mayHold(sizeHint + 1))
        return false;
    std::size_t length = 0;
    std::size_t room = sizeHint + 1;
    for (;;) {
        length += readMore(in, text, length, room);
        if (in.bad())
            return false;
        if (in.eof())
            return true;
        const std::size_t capacity = text.capacity();
        room = std::max<std::size_t>(length, 1 << 16);
        if (capacity >= kNoLimit / 3 || !mayHold(capacity + std::max(length + room, 2 * capacity)))
            return false;
    }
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

    const ImGuiInputTextFlags textFlags = readOnlyNotice ? ImGuiInputTextFlags_ReadOnly : 0;
    const ImVec2 textSize(-FLT_MIN, ImGui::GetTextLineHeight() * kTextFieldLines);
    if (ImGui::InputTextMultiline(kTextFieldLabel, textBufferVec.data(), textBufferVec.size(),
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
            dropUndoHistory(ImGui::GetID(kTextFieldLabel));
        }
    }

    if (readOnlyNotice)
        ImGui::TextUnformatted(readOnlyNotice);

    ImGui::End();
}

void CodeEditor::loadFile(const std::string& path)
{
    const std::filesystem::path source = fileSystemPath(path);
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        std::cerr << "Failed to load file: " << path << std::endl;
        return;
    }

    std::error_code sizeError;
    const std::uintmax_t fileSize = std::filesystem::file_size(source, sizeError);
    const std::size_t sizeHint =
        sizeError ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, kNoLimit));

    // A file larger than memory, or an endless one, fails like an unreadable one: the document
    // and its edits stay.
    std::string text;
    bool read = false;
    try {
        read = readToEnd(file, sizeHint, text);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!read) {
        std::cerr << "Failed to load file: " << path << std::endl;
        return;
    }
    content.swap(text);
    readOnlyNotice = readOnlyNoticeFor(content);
}

void CodeEditor::saveFile(const std::string& path)
{
    if (saveFileSafely(path, content))
        std::cerr << "Failed to save file: " << path << std::endl;
}
