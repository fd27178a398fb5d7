// Recovery copies' places in the state folder, and the locks that tell whose they are.

#include "RecoverySlot.h"
#include "SafeSave.h"
#include "Utf8Path.h"

#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr char kCopyEnding[] = ".copy";
constexpr char kLockEnding[] = ".lock";
constexpr std::size_t kIdLength = 16;
constexpr int kCreateAttempts = 16;

std::string newId()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id;
    for (std::size_t i = 0; i < kIdLength; ++i)
        id += kDigits[digit(random)];
    return id;
}

// The id of a slot's file name, or empty for a name no slot has.
std::string slotId(const std::string& name)
{
    for (const char* ending : {kCopyEnding, kLockEnding}) {
        const std::string end = ending;
        if (name.size() == kIdLength + end.size() &&
            name.compare(kIdLength, end.size(), end) == 0 &&
            name.find_first_not_of("0123456789abcdef") >= kIdLength)
            return name.substr(0, kIdLength);
    }
    return "";
}

} // namespace

RecoverySlot::~RecoverySlot()
{
    release();
}

RecoverySlot::RecoverySlot(RecoverySlot&& other) noexcept
    : base(std::move(other.base)), lock(std::exchange(other.lock, kNone))
{
}

RecoverySlot& RecoverySlot::operator=(RecoverySlot&& other) noexcept
{
    if (this != &other) {
        release();
        base = std::move(other.base);
        lock = std::exchange(other.lock, kNone);
    }
    return *this;
}

std::error_code RecoverySlot::folder(std::string& path)
{
    std::string home;
    if (const std::error_code error = stateHome(home))
        return error;
    path = utf8Text(fileSystemPath(home) / "VelkorGameEngine" / "recovery");
    return {};
}

std::error_code RecoverySlot::create(RecoverySlot& slot)
{
    std::string where;
    if (std::error_code error = folder(where); error || (error = makeFolder(where)))
        return error;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        RecoverySlot made;
        made.base = utf8Text(fileSystemPath(where) / newId());
        std::error_code error;
        made.lock = lockFile(made.lockPath(), true, error);
        if (made.held()) {
            slot = std::move(made);
            return {};
        }
        // Else another editor's id, or a lock taken in the moment between making and locking.
        if (error)
            return error;
    }
    return std::make_error_code(std::errc::file_exists);
}

bool RecoverySlot::claim(const std::string& slotBase)
{
    base = slotBase;
    std::error_code error;
    lock = lockFile(lockPath(), false, error);
    // A copy whose lock file has gone (removed by hand) is its editor's no more.
    if (!held() && missing(error) && copyExists())
        lock = lockFile(lockPath(), true, error);
    return held();
}

std::vector<std::string> RecoverySlot::findLeft(std::error_code& error)
{
    std::vector<std::string> left;
    std::string where;
    if ((error = folder(where)))
        return left;
    std::set<std::string> ids;
    const fs::path place = fileSystemPath(where);
    for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
        const std::string id = slotId(utf8Text(it->path().filename()));
        if (!id.empty())
            ids.insert(id);
    }
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        error.clear(); // nothing was ever kept there
    for (const std::string& id : ids) {
        RecoverySlot slot;
        if (!slot.claim(utf8Text(place / id)))
            continue;
        if (slot.copyExists())
            left.push_back(slot.base);
        // The release lets the lock go, and removes a lock file left alone.
    }
    return left;
}

bool RecoverySlot::copyExists() const
{
    return fileExists(copyPath());
}

std::error_code RecoverySlot::writeCopy(const std::string& file) const
{
    // Later writes keep the mode of the file they replace.
    return saveFileSafely(copyPath(), file, nullptr, true);
}

std::error_code RecoverySlot::remove()
{
    if (!held())
        return {};
    if (const std::error_code error = removeFile(copyPath()))
        return error;
    release();
    return {};
}

void RecoverySlot::release()
{
    if (!held())
        return;
    const bool lone = !copyExists();
    unlock(std::exchange(lock, kNone), lockPath(), lone);
}
