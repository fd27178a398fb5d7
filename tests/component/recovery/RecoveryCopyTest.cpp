// RecoveryCopy's file on its own: a copy comes back as it was written, and a copy cut short at
// any byte, or whose header lies, is refused and leaves what it was read into as it was.

#include "RecoveryCopy.h"

#include "ImGuiHarness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A copy whose path and document hold line breaks and what looks like the header's own lines.
RecoveryCopy sample()
{
    // The file has to exist before FileStamp::of() looks at it. Each test that calls sample()
    // makes its TempDir first.
    writeFile("doc.txt", "on disk\n");
    RecoveryCopy copy;
    // 19 bytes with a line that reads like a header field, a CRLF, and a line break at the very
    // end. They come back whole only if the decoder goes by the lengths and neither searches for
    // line ends nor trims.
    copy.bytes = "line\nbytes 3\nabc\r\n\n";
    copy.path = "/home/user/two\nlines/path 7\n";
    copy.time = 1767225600;
    copy.stamp = FileStamp::of("doc.txt");
    return copy;
}

// What a refused decode must leave alone.
RecoveryCopy untouched()
{
    // These values differ from sample()'s, so a field that decode() writes before it refuses the
    // file shows up in expectUntouched().
    RecoveryCopy copy;
    copy.bytes = "untouched";
    copy.path = "/untouched";
    copy.time = 7;
    return copy;
}

// Compares the fields that untouched() sets, so the values in the two functions have to change
// together.
void expectUntouched(const RecoveryCopy& copy)
{
    EXPECT_EQ(copy.bytes, "untouched");
    EXPECT_EQ(copy.path, "/untouched");
    EXPECT_EQ(copy.time, 7);
}

// The file with the value of its header field `name` (the first line that starts so) replaced.
std::string withField(const std::string& file, const std::string& name, const std::string& value)
{
    // Skips the line break before the name and the space after it: for "path", 6 bytes on from the
    // match. The field has to be in the file, since npos plus these lengths would wrap round to an
    // index near the start.
    const std::size_t start = file.find("\n" + name + " ") + name.size() + 2;
    // The line break at `end` stays in the result, so an empty value leaves the header with as
    // many lines as before.
    const std::size_t end = file.find('\n', start);
    return file.substr(0, start) + value + file.substr(end);
}

// The 28 bytes of sample()'s path become "0x1c": the right length in a form the header doesn't
// take.
std::string hexadecimal(std::size_t number)
{
    std::ostringstream text;
    text << "0x" << std::hex << number;
    return text.str();
}

TEST(RecoveryCopy, ACopyComesBackAsItWasWritten)
{
    TempDir dir;
    const RecoveryCopy written = sample();
    ASSERT_TRUE(written.stamp.exists());
    // Read into a copy that already holds other values, so the comparisons below pass only if
    // decode() replaced them.
    RecoveryCopy read = untouched();
    ASSERT_TRUE(RecoveryCopy::decode(written.encode(), read));
    EXPECT_EQ(read.bytes, written.bytes);
    EXPECT_EQ(read.path, written.path);
    EXPECT_EQ(read.time, written.time);
    EXPECT_TRUE(read.stamp == written.stamp);
}

TEST(RecoveryCopy, ACopyCutShortAtAnyByteIsRefused)
{
    TempDir dir;
    const std::string file = sample().encode();
    // From the empty file up to one byte short. The full length is left out because decode()
    // accepts it, as the test above shows.
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE("cut after " + std::to_string(length) + " of " + std::to_string(file.size()) +
                     " bytes");
        RecoveryCopy read = untouched();
        EXPECT_FALSE(RecoveryCopy::decode(file.substr(0, length), read));
        expectUntouched(read);
    }
}

TEST(RecoveryCopy, AHeaderThatLiesIsRefused)
{
    TempDir dir;
    const RecoveryCopy copy = sample();
    const std::string file = copy.encode();
    // The true lengths, so that the cases with a sign or a space are wrong in their form alone and
    // not in their number.
    const std::string pathLength = std::to_string(copy.path.size());
    const std::string bytesLength = std::to_string(copy.bytes.size());
    struct Lie {
        const char* name;
        std::string file;
    };
    // Each entry spoils one thing and keeps the rest of the file. The path's 28 bytes are declared
    // as 27 and 29, the document's 19 as 18 and 20. 18446744073709551617 is 2^64 + 1, which would
    // wrap round to a believable 1 if overflow went unnoticed.
    const Lie lies[] = {
        {"another format's first line",
         "VelkorGameEngine recovery copy 2" + file.substr(file.find('\n'))},
        {"a path one byte shorter", withField(file, "path", std::to_string(copy.path.size() - 1))},
        {"a path one byte longer", withField(file, "path", std::to_string(copy.path.size() + 1))},
        {"a path longer than the file", withField(file, "path", "4096")},
        {"a negative path length", withField(file, "path", "-1")},
        {"a path length with a sign", withField(file, "path", "+" + pathLength)},
        {"a path length after a space", withField(file, "path", " " + pathLength)},
        {"a path length before a space", withField(file, "path", pathLength + " ")},
        {"a path length in hexadecimal", withField(file, "path", hexadecimal(copy.path.size()))},
        {"a path length past 64 bits", withField(file, "path", "18446744073709551617")},
        {"no path length", withField(file, "path", "")},
        {"a document one byte shorter",
         withField(file, "bytes", std::to_string(copy.bytes.size() - 1))},
        {"a document one byte longer",
         withField(file, "bytes", std::to_string(copy.bytes.size() + 1))},
        {"a document length past 64 bits", withField(file, "bytes", "99999999999999999999")},
        {"a document length with a sign", withField(file, "bytes", "+" + bytesLength)},
        {"a time that is not a number", withField(file, "time", "1767225600s")},
        {"a time past 64 bits", withField(file, "time", "99999999999999999999")},
        {"no time", withField(file, "time", "")},
        {"a stamp that is not one", withField(file, "stamp", "not a stamp")},
    };
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.name);
        // A replacement that changed nothing would leave a valid file, and decode() would then be
        // blamed for accepting it.
        ASSERT_NE(lie.file, file);
        RecoveryCopy read = untouched();
        EXPECT_FALSE(RecoveryCopy::decode(lie.file, read));
        expectUntouched(read);
    }
}

} // namespace
