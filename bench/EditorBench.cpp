// The code editor under load: the cost of one whole GUI frame against the size
// of the document, loading against plain POSIX reads of the same bytes, and
// saving against the least a save must do to leave the old file whole. Each benchmark runs the
// sides of its comparison interleaved (see interleave), so that they share the machine's noise;
// run it with repetitions.
//
// What bench/report.py reads: the frame benchmark's counters "document_<bytes>" (seconds per
// frame), the recovery frame benchmark's "editing" and "copying" (seconds per frame), and the
// load, save and recovery copy benchmarks' argument (the file's bytes) with their counters
// "editor" and "limit" (seconds per run), and the load_drawn and save_drawn benchmarks' argument
// with their counters "drawn" and "one_frame" (seconds per run).

#include "CodeEditor.h"
#include "CodeEditorInspector.h"
#include "EditHistory.h"
#include "EditorFrame.h"
#include "FileManager.h"
#include "RecoveryCopy.h"
#include "RecoverySlot.h"
#include "SystemIo.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::size_t kDiskReserve = 2048 * MiB;

// Source-like text; a line of 64 bytes makes every document a prefix of every
// longer one, so all sizes show the editor the same first 16383 bytes.
constexpr char kLine[] = "    position.x += step.x * deltaTime; // keep the sprite moving\n";
static_assert(sizeof kLine - 1 == 64, "documents are built from 64-byte lines");

std::string documentText(std::size_t size)
{
    std::string text;
    text.reserve(size);
    while (text.size() < size)
        text.append(kLine, std::min(sizeof kLine - 1, size - text.size()));
    return text;
}

// Written in chunks, so that making a large file costs no memory of its size.
// A file that stays is synced, so that its write-back does not run beside the
// measurements.
bool writeDocument(const fs::path& path, std::size_t size, bool sync)
{
    static const std::string chunk = documentText(MiB);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size; done += chunk.size())
        ok = !writeAll(fd, chunk.data(), std::min(chunk.size(), size - done));
    if (sync)
        ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// A folder on disk for the files of one run, removed at exit.
class Scratch {
public:
    Scratch()
    {
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "velkor-bench-XXXXXX").string();
        if (!error && ::mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // Empty when the file cannot be made, or the disk would keep less than
    // 2 GiB free after it.
    fs::path file(const std::string& name, std::size_t size, bool sync)
    {
        if (dir.empty())
            return {};
        const fs::path path = dir / name;
        std::error_code error;
        if (fs::exists(path, error))
            return path;
        const fs::space_info space = fs::space(dir, error);
        if (error || space.available < size + kDiskReserve)
            return {};
        if (!writeDocument(path, size, sync))
            return {};
        return path;
    }

    fs::path path(const std::string& name) const
    {
        return dir.empty() ? fs::path() : dir / name;
    }

private:
    fs::path dir;
};

Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

std::string sizeName(std::size_t size)
{
    if (size >= MiB && size % MiB == 0)
        return std::to_string(size / MiB) + "MiB";
    if (size >= KiB && size % KiB == 0)
        return std::to_string(size / KiB) + "KiB";
    return std::to_string(size) + "B";
}

// ---- Interleaving -----------------------------------------------------------

// One side of a comparison: `run` is timed, `prepare` before it is not.
struct Side {
    std::string name;
    std::function<bool()> run;
    std::function<void()> prepare = [] {};
};

// Each iteration runs every side once, in an order that rotates from one
// iteration to the next and goes on across repetitions through `turn`, so
// that a slow spell of the machine, or going first, falls on all sides alike.
// Reports each side's median seconds per run as a counter: a median, so that
// a run that the machine stalled does not move the figure.
void interleave(benchmark::State& state, const std::vector<Side>& sides, std::size_t& turn)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> seconds(sides.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t side = (turn + i) % sides.size();
            sides[side].prepare();
            const Clock::time_point start = Clock::now();
            const bool ok = sides[side].run();
            seconds[side].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (!ok) {
                state.SkipWithError((sides[side].name + " failed").c_str());
                return;
            }
        }
        ++turn;
    }
    for (std::size_t i = 0; i < sides.size(); ++i) {
        std::vector<double>& runs = seconds[i];
        if (runs.empty())
            continue;
        const auto middle = runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2);
        std::nth_element(runs.begin(), middle, runs.end());
        double median = *middle;
        if (runs.size() % 2 == 0)
            median = (median + *std::max_element(runs.begin(), middle)) / 2;
        state.counters[sides[i].name] = median;
    }
}

// ---- One frame of the whole GUI ---------------------------------------------

ImFontAtlas& sharedFonts()
{
    static ImFontAtlas atlas;
    if (!atlas.IsBuilt()) {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    return atlas;
}

// A layout as "imgui.ini" keeps it, with the editor wide enough to show whole
// lines. Without one, each context would size its windows to their first
// contents, and documents would be compared in windows of different sizes.
constexpr char kLayout[] = "[Window][VelkorGameEngine]\nPos=60,60\nSize=400,120\nCollapsed=0\n\n"
                           "[Window][Code Editor]\nPos=60,200\nSize=1100,400\nCollapsed=0\n\n";

// A GUI context with no window behind it, sized like the editor's window.
class HeadlessGui {
public:
    HeadlessGui() : context(ImGui::CreateContext(&sharedFonts()))
    {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 720.0f);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::LoadIniSettingsFromMemory(kLayout);
    }
    ~HeadlessGui()
    {
        ImGui::DestroyContext(context);
    }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // What the frame loop builds between polling events and drawing, `seconds` after the last.
    void frame(FileManager& fileManager, CodeEditor& codeEditor, float seconds = 1.0f / 60.0f)
    {
        frame([&] { renderEditorFrame(fileManager, codeEditor); }, seconds);
    }

    void frame(const std::function<void()>& draw, float seconds = 1.0f / 60.0f)
    {
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().DeltaTime = seconds;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // A character typed, for the next frame.
    void type(unsigned character)
    {
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().AddInputCharacter(character);
    }

    // A person's click, over three frames: the pointer comes, the button goes down, then up.
    void click(ImVec2 at, const std::function<void()>& draw)
    {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(at.x, at.y);
        frame(draw);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        frame(draw);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame(draw);
    }

private:
    ImGuiContext* context;
};

// An editor holding a document loaded from a real file, kept for the process.
CodeEditor* loadedEditor(std::size_t size)
{
    static std::map<std::size_t, std::unique_ptr<CodeEditor>> editors;
    std::unique_ptr<CodeEditor>& editor = editors[size];
    if (editor)
        return editor.get();
    const fs::path path = scratch().file("frame-" + sizeName(size), size, false);
    if (path.empty())
        return nullptr;
    auto loaded = std::make_unique<CodeEditor>();
    loaded->loadFile(path.string());
    std::error_code ignored;
    fs::remove(path, ignored);
    if (CodeEditorInspector::content(*loaded).size() != size)
        return nullptr;
    editor = std::move(loaded);
    return editor.get();
}

// Frames of each document size in turn, each in a GUI context of its own.
// The editing buffer is shared by all editors; a document of one zero byte
// empties it, as at start-up, before the frames of the empty document.
void frameBench(benchmark::State& state)
{
    constexpr int kFramesPerTurn = 20;
    struct Document {
        CodeEditor* editor = nullptr;
        HeadlessGui gui;
    };
    FileManager fileManager;
    CodeEditor zeroByte;
    CodeEditorInspector::setContent(zeroByte, std::string(1, '\0'));
    Document clearing{&zeroByte, {}};
    clearing.gui.frame(fileManager, zeroByte);

    // 16384 bytes: one too many for the field, shown read-only as the larger ones are.
    const std::size_t sizes[] = {0, KiB, 16383, 16384, MiB, 256 * MiB};
    std::vector<std::unique_ptr<Document>> documents;
    std::vector<Side> sides;
    for (std::size_t size : sizes) {
        auto document = std::make_unique<Document>();
        document->editor = loadedEditor(size);
        if (document->editor == nullptr) {
            state.SkipWithError("could not make the document files (disk space?)");
            return;
        }
        Document* d = document.get();
        auto frames = [d, &fileManager] {
            for (int i = 0; i < kFramesPerTurn; ++i)
                d->gui.frame(fileManager, *d->editor);
            return true;
        };
        Side side{"document_" + std::to_string(size), frames};
        if (size == 0)
            side.prepare = [&clearing, &fileManager] {
                clearing.gui.frame(fileManager, *clearing.editor);
            };
        side.prepare();
        frames();
        sides.push_back(std::move(side));
        documents.push_back(std::move(document));
    }
    static std::size_t turn = 0;
    interleave(state, sides, turn);
    for (const Side& side : sides)
        state.counters[side.name] = state.counters[side.name].value / kFramesPerTurn;
}

// ---- Typing ------------------------------------------------------------------

// One character typed per frame into a document that nearly fills the text field. The editor's
// whole frame (its history, its lines, its keys) against the same panels drawn with a bare text
// field, with no callback and no history of the panel's, holding the same text; and, for
// information, against that bare field alone. Each turn starts anew, untimed: a GUI context of
// its own, the document, and a click into the field.
constexpr int kTypedPerTurn = 200;
constexpr std::size_t kTypedInto = 16383 - kTypedPerTurn;
// Inside the text field of all three: the Code Editor panel is placed by kLayout.
constexpr ImVec2 kInTheTextField(400.0f, 350.0f);

struct TypingTurn {
    std::unique_ptr<HeadlessGui> gui;
    std::function<void()> draw;
    std::function<std::size_t()> length;
    bool active = false;

    void start(std::function<void()> drawn, std::function<std::size_t()> measured)
    {
        gui = std::make_unique<HeadlessGui>();
        draw = std::move(drawn);
        length = std::move(measured);
        gui->frame(draw);
        gui->click(kInTheTextField, draw);
        active = ImGui::IsAnyItemActive();
    }

    bool typeCharacters()
    {
        if (!active)
            return false;
        const std::size_t before = length();
        for (int i = 0; i < kTypedPerTurn; ++i) {
            gui->type('x');
            gui->frame(draw);
        }
        return length() == before + kTypedPerTurn;
    }
};

// The bare field's buffer, and the panels as the editor draws them, without all it adds.
std::vector<char>& bareBuffer()
{
    static std::vector<char> buffer(16384);
    return buffer;
}

void bareTextField()
{
    ImGui::InputTextMultiline("##Code Editor", bareBuffer().data(), bareBuffer().size(),
                              ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 16));
}

// With the lines the editor shows under its buttons, as long.
void barePanels(FileManager& fileManager, const std::string& outcome)
{
    static char path[256] = "typing";
    ImGui::Begin("VelkorGameEngine");
    ImGui::Text("Welcome to VelkorGameEngine");
    fileManager.render();
    ImGui::Begin("Code Editor");
    ImGui::InputText("File Path", path, sizeof path);
    bareTextField();
    ImGui::Button("Save");
    ImGui::SameLine();
    ImGui::Button("Load");
    ImGui::SameLine();
    ImGui::TextUnformatted(outcome.c_str());
    ImGui::TextUnformatted("Unsaved changes");
    ImGui::End();
    ImGui::End();
}

void typingBench(benchmark::State& state)
{
    const fs::path path = scratch().file("typing", kTypedInto, false);
    if (path.empty()) {
        state.SkipWithError("could not make the document file (disk space?)");
        return;
    }
    FileManager fileManager;
    std::unique_ptr<CodeEditor> editor;
    const std::string text = documentText(kTypedInto);
    const std::string outcome =
        "Loaded " + path.string() + " (" + std::to_string(kTypedInto) + " bytes)";
    const auto bareLength = [] { return std::string_view(bareBuffer().data()).size(); };
    const auto startBare = [&text, bareLength](TypingTurn& turn, std::function<void()> draw) {
        std::fill(bareBuffer().begin(), bareBuffer().end(), '\0');
        text.copy(bareBuffer().data(), text.size());
        turn.start(std::move(draw), bareLength);
    };
    TypingTurn editorTurn;
    TypingTurn panelsTurn;
    TypingTurn fieldTurn;
    static std::size_t turn = 0;
    interleave(state,
               {{"editor", [&] { return editorTurn.typeCharacters(); },
                 [&] {
                     editor = std::make_unique<CodeEditor>();
                     editor->loadFile(path.string());
                     CodeEditor* typedInto = editor.get();
                     editorTurn.start(
                         [&fileManager, typedInto] { renderEditorFrame(fileManager, *typedInto); },
                         [typedInto] { return CodeEditorInspector::content(*typedInto).size(); });
                 }},
                {"panels", [&] { return panelsTurn.typeCharacters(); },
                 [&] {
                     startBare(panelsTurn,
                               [&fileManager, &outcome] { barePanels(fileManager, outcome); });
                 }},
                {"field", [&] { return fieldTurn.typeCharacters(); },
                 [&] {
                     startBare(fieldTurn, [] {
                         ImGui::Begin("Code Editor");
                         bareTextField();
                         ImGui::End();
                     });
                 }}},
               turn);
    for (const char* side : {"editor", "panels", "field"})
        state.counters[side] = state.counters[side].value / kTypedPerTurn;
}

// The history's memory after 10,000 one-character edits of a 16 KB document, each a step of its
// own: what it counts of itself, and what the heap grew by.
void historyMemoryBench(benchmark::State& state)
{
    constexpr int kEdits = 10000;
    std::size_t counted = 0;
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto history = std::make_unique<EditHistory>();
        for (int i = 0; i < kEdits; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * 7919 % 16000;
            history->record(EditHistory::Change{at, "", "x"}, EditHistory::Kind::Typing);
            history->endRun();
        }
        heap = mallinfo2().uordblks - before;
        counted = history->memoryBytes();
    }
    state.counters["counted"] = static_cast<double>(counted);
    state.counters["heap"] = static_cast<double>(heap);
}

// A frame after an edit of a 16383-byte document, against the same frame in which the edit's
// recovery copy falls due and is handed to the thread that writes it. Each side's edit comes in
// an untimed frame before, which sets when its copy falls due; the timed frame of "copying" comes
// after that time, the one of "editing" before it. The edit is at the end, so that both compare
// the whole text with the copy's.
void recoveryFrameBench(benchmark::State& state)
{
    const std::string text = documentText(16383);
    FileManager fileManager;
    CodeEditor editor;
    HeadlessGui gui;
    bool toggle = false;
    auto edit = [&] {
        std::string edited = text;
        edited.back() = (toggle = !toggle) ? 'x' : 'y';
        CodeEditorInspector::setEdited(editor, edited);
        gui.frame(fileManager, editor);
    };
    auto frameAfter = [&](float seconds) {
        return [&, seconds] {
            gui.frame(fileManager, editor, seconds);
            return true;
        };
    };
    static std::size_t turn = 0;
    interleave(state,
               {{"editing", frameAfter(1.0f / 60.0f), edit}, {"copying", frameAfter(2.0f), edit}},
               turn);
}

// ---- Loading and saving -----------------------------------------------------

fs::path loadSource(std::size_t size)
{
    return scratch().file("load-" + sizeName(size), size, true);
}

// The floor: the size from fstat, a buffer of that size allocated once and
// not filled before the read (new char[], not a zero-filled string), one read
// loop. The previous buffer goes when the new one is full, as the editor's
// previous document does.
bool posixLoad(const fs::path& path, std::unique_ptr<char[]>& previous, std::size_t& length)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    const auto fileSize = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<char[]> buffer(new char[fileSize]);
    length = 0;
    while (length < fileSize) {
        const ssize_t got = ::read(fd, buffer.get() + length, fileSize - length);
        if (got <= 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    previous = std::move(buffer);
    benchmark::ClobberMemory();
    return true;
}

void loadBench(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path path = loadSource(size);
    if (path.empty()) {
        state.SkipWithError("could not make the file to load (disk space?)");
        return;
    }
    const std::string pathText = path.string();
    CodeEditor editor;
    std::unique_ptr<char[]> previous;
    std::size_t length = 0;
    static std::map<std::size_t, std::size_t> turns;
    interleave(state,
               {{"editor",
                 [&] {
                     editor.loadFile(pathText);
                     benchmark::ClobberMemory();
                     return CodeEditorInspector::content(editor).size() == size;
                 }},
                {"limit", [&] { return posixLoad(path, previous, length) && length == size; }}},
               turns[size]);
}

// Built once per size for both sides.
const std::string& savedText(std::size_t size)
{
    static std::map<std::size_t, std::string> texts;
    std::string& text = texts[size];
    if (text.size() != size)
        text = documentText(size);
    return text;
}

// The floor of a save that leaves the old file whole until the new one is on the disk: the
// same bytes in one write loop to a new file in the same folder, fsync, close, rename over the
// old file.
bool durableSave(const fs::path& path, const std::string& text)
{
    const fs::path temp = path.string() + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = !writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return written && closed && ::rename(temp.c_str(), path.c_str()) == 0;
}

std::uintmax_t fileSize(const fs::path& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Both sides replace the same file, of the same size.
void saveBench(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path path = scratch().path("save-" + sizeName(size));
    std::error_code error;
    const fs::space_info space = fs::space(path.parent_path(), error);
    // The old file and the new one are both there until the rename.
    if (path.empty() || error || space.available < 2 * size + kDiskReserve) {
        state.SkipWithError("no room for the file to save (disk space?)");
        return;
    }
    const std::string pathText = path.string();
    const std::string& text = savedText(size);
    CodeEditor editor;
    CodeEditorInspector::setContent(editor, text);
    static std::map<std::size_t, std::size_t> turns;
    interleave(state,
               {{"editor",
                 [&] {
                     editor.saveFile(pathText);
                     return fileSize(path) == size;
                 }},
                {"limit", [&] { return durableSave(path, text) && fileSize(path) == size; }}},
               turns[size]);
}

// ---- Loads and saves across frames ------------------------------------------

// What the frame loop waits for between two frames: input (none here), the editor's next frame
// (nextFrameIn, the progress ten times a second), or the wake of a load or a save that ends.
class FrameWake {
public:
    void wake()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            woken = true;
        }
        changed.notify_all();
    }
    void waitFor(double seconds)
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return woken; });
        woken = false;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
};

// A click on Load or Save, then frames as the frame loop paces them until the frame that shows
// its end; against the same click with all of its work done inside its own frame.
void drawnWorkBench(benchmark::State& state, bool saving)
{
    const auto size = static_cast<std::size_t>(state.range(0));
    const fs::path path =
        saving ? scratch().path("drawn-save-" + sizeName(size)) : loadSource(size);
    std::error_code error;
    const fs::space_info space = fs::space(scratch().path(""), error);
    if (path.empty() || error || space.available < 2 * size + kDiskReserve) {
        state.SkipWithError("no room for the file (disk space?)");
        return;
    }
    const std::string pathText = path.string();
    FileManager fileManager;
    CodeEditor editor;
    FrameWake wake;
    editor.wakeWhenFileWorkEnds([&wake] { wake.wake(); });
    if (saving)
        CodeEditorInspector::setContent(editor, savedText(size));
    HeadlessGui gui;
    gui.frame(fileManager, editor);
    const auto done = [&] {
        return saving ? fileSize(path) == size
                      : CodeEditorInspector::content(editor).size() == size;
    };
    const auto clickAndWait = [&](double quickWork) {
        return [&, quickWork] {
            CodeEditorInspector::setQuickWork(editor, quickWork);
            gui.frame([&] {
                renderEditorFrame(fileManager, editor);
                if (saving)
                    CodeEditorInspector::pressSave(editor, pathText);
                else
                    CodeEditorInspector::pressLoad(editor, pathText);
            });
            while (CodeEditorInspector::fileWorkActive(editor)) {
                wake.waitFor(editor.nextFrameIn());
                gui.frame(fileManager, editor);
            }
            benchmark::ClobberMemory();
            return done();
        };
    };
    static std::map<std::pair<bool, std::size_t>, std::size_t> turns;
    interleave(state,
               {{"drawn", clickAndWait(1.0 / 60.0)},
                {"one_frame", clickAndWait(std::numeric_limits<double>::infinity())}},
               turns[{saving, size}]);
}

// The write the recovery copy's thread does for a 16383-byte document, against the least a
// save that leaves the old file whole must do with the same bytes in the same folder.
void recoveryCopyBench(benchmark::State& state)
{
    RecoveryCopy copy;
    copy.bytes = documentText(static_cast<std::size_t>(state.range(0)));
    copy.path = "/home/user/project/src/notes.txt";
    const std::string file = copy.encode();
    RecoverySlot slot;
    if (RecoverySlot::create(slot)) {
        state.SkipWithError("no recovery folder (XDG_STATE_HOME)");
        return;
    }
    const fs::path beside = fs::path(slot.copyPath()).parent_path() / "yardstick.copy";
    static std::size_t turn = 0;
    interleave(state,
               {{"editor", [&] { return !slot.writeCopy(file); }},
                {"limit", [&] { return durableSave(beside, file); }}},
               turn);
    std::error_code ignored;
    fs::remove(beside, ignored);
    slot.remove();
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("frame", frameBench)->UseRealTime()->MinTime(0.2);
    benchmark::RegisterBenchmark("typing", typingBench)->UseRealTime()->Iterations(20);
    benchmark::RegisterBenchmark("history", historyMemoryBench)->Iterations(1);
    benchmark::RegisterBenchmark("recovery_frame", recoveryFrameBench)->UseRealTime()->MinTime(0.2);
    benchmark::RegisterBenchmark("recovery_copy", recoveryCopyBench)
        ->Arg(16383)
        ->UseRealTime()
        ->Iterations(64);
    // Fixed, even iteration counts: every repetition does the same work, and
    // each side goes first as often as the other.
    for (auto [size, iterations] : {std::pair{MiB, 64}, {64 * MiB, 8}, {512 * MiB, 4}}) {
        const auto bytes = static_cast<std::int64_t>(size);
        benchmark::RegisterBenchmark("load", loadBench)
            ->Arg(bytes)
            ->UseRealTime()
            ->Iterations(iterations);
        benchmark::RegisterBenchmark("save", saveBench)
            ->Arg(bytes)
            ->UseRealTime()
            ->Iterations(iterations);
    }
    constexpr auto kDrawnSize = static_cast<std::int64_t>(64 * MiB);
    benchmark::RegisterBenchmark("load_drawn", drawnWorkBench, false)
        ->Arg(kDrawnSize)
        ->UseRealTime()
        ->Iterations(8);
    benchmark::RegisterBenchmark("save_drawn", drawnWorkBench, true)
        ->Arg(kDrawnSize)
        ->UseRealTime()
        ->Iterations(8);
}

} // namespace

int main(int argc, char** argv)
{
    // Recovery copies go to a state folder of the run's own, which goes with the scratch folder.
    const fs::path state = scratch().path("state");
    if (!state.empty())
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
