// A recovery copy's contents and its file format.

#include "RecoveryCopy.h"
#include "Utf8Path.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// A header of lines, then the document's bytes to the end of the file:
//   VelkorGameEngine recovery copy 1
//   time <seconds>
//   stamp <FileStamp record>
//   path <length>
//   <path bytes>
//   bytes <length>
//   <document bytes>
// The lengths make any byte, a line break too, safe in the path and the document.
constexpr char kMagic[] = "VelkorGameEngine recovery copy 1\n";

// Reads "<name> <value>\n" at `at`; the value is what lies between.
bool field(const std::string& file, std::size_t& at, const std::string& name, std::string& value)
{
    const std::string start = name + ' ';
    if (file.compare(at, start.size(), start) != 0)
        return false;
    const std::size_t end = file.find('\n', at + start.size());
    if (end == std::string::npos)
        return false;
    value = file.substr(at + start.size(), end - at - start.size());
    at = end + 1;
    return true;
}

bool number(const std::string& text, long long& value)
{
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// "<field> <length>\n" and then that many bytes, the last of the header's fields followed by a
// line break, the document's by the end of the file.
bool sized(const std::string& file, std::size_t& at, const std::string& name, std::string& value)
{
    std::string text;
    long long length = 0;
    if (!field(file, at, name, text) || !number(text, length) || length < 0 ||
        static_cast<unsigned long long>(length) > file.size() - at)
        return false;
    value = file.substr(at, static_cast<std::size_t>(length));
    at += value.size();
    return true;
}

// 12288 as "12,288".
std::string grouped(std::size_t value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// Why the header's `line` line at `at` cannot be read: the file ends in it, or it is not what
// that line holds.
std::string headerDamage(const std::string& file, std::size_t at, const char* line)
{
    if (file.find('\n', at) == std::string::npos)
        return "this copy is cut short in its header, after " + grouped(file.size()) + " bytes";
    return std::string("this copy's header is damaged at its ") + line + " line";
}

} // namespace

std::string RecoveryCopy::encode() const
{
    std::string file = kMagic;
    file += "time " + std::to_string(time) + "\n";
    file += "stamp " + stamp.record() + "\n";
    file += "path " + std::to_string(path.size()) + "\n" + path + "\n";
    file += "bytes " + std::to_string(bytes.size()) + "\n";
    file.reserve(file.size() + bytes.size()); // one allocation for the document's bytes
    file += bytes;
    return file;
}

bool RecoveryCopy::decode(const std::string& file, RecoveryCopy& copy)
{
    RecoveryCopy read;
    std::string damage;
    if (!RecoveryCopy::read(file, read, damage) || !damage.empty())
        return false;
    copy = std::move(read);
    return true;
}

bool RecoveryCopy::read(const std::string& file, RecoveryCopy& copy, std::string& damage)
{
    damage.clear();
    const std::string magic = kMagic;
    if (file.compare(0, magic.size(), magic) != 0) {
        // A file cut short in its first line is a copy still; anything else is none.
        if (file.size() >= magic.size() || magic.compare(0, file.size(), file) != 0)
            return false;
        damage = file.empty() ? "this copy is empty" : headerDamage(file, 0, "first");
        return true;
    }
    const auto note = [&damage](std::string what) {
        if (damage.empty())
            damage = std::move(what);
    };
    std::size_t at = magic.size();
    std::string text;
    long long seconds = 0;
    // A value that cannot be read is passed over: the lines after it still give the document.
    if (!field(file, at, "time", text))
        return note(headerDamage(file, at, "time")), true;
    if (number(text, seconds))
        copy.time = seconds;
    else
        note("this copy's header is damaged at its time line");
    if (!field(file, at, "stamp", text))
        return note(headerDamage(file, at, "stamp")), true;
    if (!FileStamp::fromRecord(text, copy.stamp))
        note("this copy's header is damaged at its stamp line");
    std::string path;
    if (!sized(file, at, "path", path))
        return note(headerDamage(file, at, "path")), true;
    if (file.compare(at, 1, "\n") != 0)
        return note("this copy's header is damaged at its path line"), true;
    copy.path = std::move(path);
    ++at;
    long long length = -1;
    if (!field(file, at, "bytes", text))
        return note(headerDamage(file, at, "bytes")), true;
    if (!number(text, length) || length < 0)
        note("this copy's header is damaged at its bytes line");
    copy.bytes = file.substr(at);
    const std::size_t held = copy.bytes.size();
    if (length >= 0 && static_cast<unsigned long long>(length) > held)
        note("this copy is cut short after " + grouped(held) + " of " +
             grouped(static_cast<std::size_t>(length)) + " bytes");
    else if (length >= 0 && static_cast<unsigned long long>(length) < held)
        note("this copy holds " + grouped(held) + " bytes where its header gives " +
             grouped(static_cast<std::size_t>(length)));
    return true;
}

std::string RecoveryCopy::documentName() const
{
    if (path.empty())
        return "a new document";
    return utf8Text(fileSystemPath(path).filename());
}

std::string RecoveryCopy::sizeText() const
{
    return grouped(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
}

std::string RecoveryCopy::localTime(bool withSeconds) const
{
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &seconds) == 0;
#else
    const bool known = localtime_r(&seconds, &local) != nullptr;
#endif
    char text[32] = "";
    if (!known || std::strftime(text, sizeof text,
                                withSeconds ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &local) == 0)
        return "an unknown time";
    return text;
}
