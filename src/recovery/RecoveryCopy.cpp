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
    std::size_t at = sizeof kMagic - 1;
    std::string text;
    long long seconds = 0;
    if (file.compare(0, at, kMagic) != 0 || !field(file, at, "time", text) ||
        !number(text, seconds) || !field(file, at, "stamp", text) ||
        !FileStamp::fromRecord(text, read.stamp) || !sized(file, at, "path", read.path) ||
        file.compare(at, 1, "\n") != 0 || !sized(file, ++at, "bytes", read.bytes) ||
        at != file.size())
        return false;
    read.time = seconds;
    copy = std::move(read);
    return true;
}

std::string RecoveryCopy::documentName() const
{
    return utf8Text(fileSystemPath(path).filename());
}

std::string RecoveryCopy::localTime() const
{
    const auto seconds = static_cast<std::time_t>(time);
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &seconds) == 0;
#else
    const bool known = localtime_r(&seconds, &local) != nullptr;
#endif
    char text[32] = "";
    if (!known || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
        return "an unknown time";
    return text;
}
