// The copies left by editors that have gone, offered one at a time.

#include "RecoveryOffers.h"
#include "FileRead.h"
#include "FileStamp.h"
#include "TextFormat.h"
#include "Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The header's first lines, the time among them, lie well within this.
constexpr std::size_t kStartRead = 4096;
// What the question shows of a copy's text.
constexpr std::size_t kPreviewLines = 3;
constexpr std::size_t kPreviewColumns = 72;
constexpr std::size_t kPreviewRead = 4096;
// Files that are no copies named one by one, the rest counted.
constexpr std::size_t kNamedNotCopies = 3;

constexpr char kNotACopy[] = "Not a recovery copy this editor reads, left alone: ";

// The start of a regular file; false for anything else (a folder, a link, a pipe, which would
// keep the read waiting) and for a file that cannot be read.
bool readStart(const std::string& path, std::string& start)
{
    std::error_code error;
    const fs::path where = fileSystemPath(path);
    if (!fs::is_regular_file(fs::symlink_status(where, error)))
        return false;
    std::ifstream in(where, std::ios::binary);
    if (!in)
        return false;
    start.assign(kStartRead, '\0');
    in.read(&start[0], static_cast<std::streamsize>(start.size()));
    if (in.bad())
        return false;
    start.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// When the file was last written, in seconds since the epoch: a copy's time where its header
// cannot give it.
std::int64_t modifiedTime(const std::string& path)
{
    using namespace std::chrono;
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(fileSystemPath(path), error);
    if (error)
        return 0;
    const auto since =
        duration_cast<system_clock::duration>(written - fs::file_time_type::clock::now());
    return duration_cast<seconds>((system_clock::now() + since).time_since_epoch()).count();
}

// The first lines of the text, each cut to what a line of the question holds.
std::string preview(const std::string& bytes)
{
    if (bytes.empty())
        return "\n    (empty)";
    std::size_t zeroBytes = 0;
    const std::string text =
        TextFormat::fieldTextOfPaste(std::string_view(bytes).substr(0, kPreviewRead), zeroBytes);
    std::string shown;
    std::size_t at = 0;
    for (std::size_t line = 0; line < kPreviewLines && at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        shown += "\n    ";
        std::size_t columns = 0;
        for (std::size_t i = at; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            const bool starts = (byte & 0xC0) != 0x80;
            if (starts && ++columns > kPreviewColumns) {
                shown += "...";
                break;
            }
            shown += byte == '\t' ? ' ' : text[i];
        }
        at = end + 1;
    }
    return shown;
}

std::string capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

void RecoveryOffers::find()
{
    std::string folder;
    if (!RecoverySlot::folder(folder)) {
#ifndef _WIN32
        // Copies are made for their user alone; a folder others may list still shows their names.
        std::error_code error;
        const fs::perms perms = fs::status(fileSystemPath(folder), error).permissions();
        const fs::perms others = fs::perms::group_all | fs::perms::others_all;
        if (!error && fs::is_directory(fileSystemPath(folder), error) &&
            (perms & others) != fs::perms::none)
            notice("Recovery folder open to other users; its copies are made private: " + folder);
#endif
    }
    std::error_code error;
    for (std::string& base : RecoverySlot::findLeft(error)) {
        const std::string path = base + ".copy";
        std::string start;
        RecoveryCopy header;
        header.time = modifiedTime(path);
        std::string damage;
        if (!readStart(path, start) || !RecoveryCopy::read(start, header, damage)) {
            // Left as it is: it may be another program's, or a later editor's format.
            notice(kNotACopy + path);
            continue;
        }
        found.push_back(Found{std::move(base), header.time});
    }
    if (error) {
        std::string where;
        const bool noFolder = !!RecoverySlot::folder(where);
        std::cerr << "Failed to read recovery copies: "
                  << (noFolder ? RecoverySlot::noFolderReason() : where) << std::endl;
        notices.push_back(std::string("Recovery copies not read: ") +
                          (noFolder ? RecoverySlot::noFolderReason() : error.message()));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.time > b.time; });
    takeNext();
}

std::size_t RecoveryOffers::remaining() const
{
    return (any() ? 1 : 0) + found.size() - next;
}

std::string RecoveryOffers::questionText(bool editorModified) const
{
    std::string text = "Unsaved changes to " + copy.documentName() + " from " + copy.localTime() +
                       " were kept when the editor stopped.";
    text += "\nFile: " + (copy.path.empty() ? std::string("none, a new document") : copy.path);
    text += "\nCopy " + std::to_string(answered + 1) + " of " +
            std::to_string(answered + remaining()) + ": taken " + copy.localTime(true) + ", " +
            copy.sizeText();
    text += preview(copy.bytes);
    if (!diskChange.empty())
        text += "\n" + diskChange;
    if (!damage.empty())
        text += "\n" + capitalised(damage) +
                ". Restore takes what can be read, as a document without a file.";
    if (editorModified)
        text += "\nRestoring them keeps the changes now in the editor for the next start.";
    return text;
}

RecoveryOffers::Taken RecoveryOffers::take()
{
    Taken taken{std::move(slot), std::move(copy), std::move(damage)};
    ++answered;
    takeNext();
    return taken;
}

std::error_code RecoveryOffers::discard()
{
    const std::error_code error = slot.remove();
    ++answered;
    takeNext();
    return error;
}

std::error_code RecoveryOffers::discardOlder(std::size_t& discarded)
{
    discarded = 0;
    std::error_code failed;
    for (; next < found.size(); ++next) {
        RecoverySlot older;
        if (!older.claim(found[next].base))
            continue; // its editor runs again, or another took it
        if (const std::error_code error = older.remove())
            failed = error;
        else
            ++discarded;
    }
    return failed;
}

void RecoveryOffers::passOver()
{
    ++answered;
    takeNext();
}

std::string RecoveryOffers::takeNotices()
{
    std::string text;
    for (const std::string& line : notices)
        text += (text.empty() ? "" : "\n") + line;
    if (notCopies > kNamedNotCopies)
        text += "\n" + std::to_string(notCopies - kNamedNotCopies) +
                " more files in the recovery folder left alone, no copies this editor reads";
    notices.clear();
    notCopies = 0;
    return text;
}

// The next copy found that can be had: held, and read as far as it can be.
void RecoveryOffers::takeNext()
{
    slot = RecoverySlot();
    copy = RecoveryCopy();
    copyPath.clear();
    damage.clear();
    diskChange.clear();
    while (next < found.size()) {
        const Found& candidate = found[next++];
        RecoverySlot claimed;
        if (!claimed.claim(candidate.base))
            continue; // its editor runs again, or another took it
        RecoveryCopy read;
        read.time = candidate.time;
        std::string file;
        std::string what;
        if (readWholeFile(claimed.copyPath(), file) || !RecoveryCopy::read(file, read, what)) {
            // Gone or changed since it was found: the copy of an editor that took it meanwhile.
            std::cerr << "Failed to read recovery copy: " << claimed.copyPath() << std::endl;
            continue;
        }
        slot = std::move(claimed);
        copy = std::move(read);
        copyPath = slot.copyPath();
        damage = std::move(what);
        if (!copy.path.empty() && copy.stamp.regularFile()) {
            const FileStamp now = FileStamp::of(copy.path);
            if (!now.exists())
                diskChange = copy.documentName() + " has gone from disk since.";
            else if (now != copy.stamp)
                diskChange = copy.documentName() + " has changed on disk since.";
        }
        return;
    }
}

void RecoveryOffers::notice(const std::string& line)
{
    std::cerr << line << std::endl;
    if (line.compare(0, sizeof kNotACopy - 1, kNotACopy) == 0 && ++notCopies > kNamedNotCopies)
        return;
    notices.push_back(line);
}
