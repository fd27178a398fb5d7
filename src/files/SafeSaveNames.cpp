// The names of the new files a safe save writes, on every platform.

#include "SafeSaveNames.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace {

// Longest file name most file systems take: bytes on POSIX, UTF-16 units on Windows.
constexpr std::size_t kNameMax = 255;

// Plain ASCII, so each character converts unchanged to either string type. The array also holds a
// terminating null, which the sizes taken from it below leave out.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomLetters = 6;

// A name is cut before a UTF-8 continuation byte or a UTF-16 low surrogate, never inside a
// character.
template <class String> String prefixOf(const String& name)
{
    static constexpr char kMark[] = ".velkor-";
    // The leading dot, the eight characters of the mark and the six random ones make 15, so at
    // most 240 units of the name are kept.
    constexpr std::size_t kAdded = 1 + (sizeof kMark - 1) + kRandomLetters;
    std::size_t kept = std::min(name.size(), kNameMax - kAdded);
    const auto continues = [](auto c) {
        return sizeof c == 1 ? (static_cast<unsigned char>(c) & 0xc0) == 0x80
                             : (static_cast<unsigned>(c) & 0xfc00) == 0xdc00;
    };
    // Steps back while the first unit left out continues a character. With a two-byte character at
    // 239 and 240 of a longer name, kept goes from 240 to 239 and the whole character is dropped.
    // A name that fits is not touched.
    while (kept > 0 && kept < name.size() && continues(name[kept]))
        --kept;
    String prefix(1, '.');
    prefix += name.substr(0, kept);
    prefix.append(std::begin(kMark), std::end(kMark) - 1);
    return prefix;
}

template <class String> String nameAfter(const String& prefix)
{
    std::random_device random;
    // Both bounds are inclusive: 63 array elements less 2 gives 61, the index of the last digit.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    String temp = prefix;
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        temp += static_cast<typename String::value_type>(kLetters[pick(random)]);
    return temp;
}

// The length is compared first, so the prefix and the six characters after it are known to be in
// range.
template <class String> bool hasTheNaming(const String& candidate, const String& prefix)
{
    return candidate.size() == prefix.size() + kRandomLetters &&
           candidate.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       candidate.end(), [](auto c) {
                           // Tested before the narrowing cast, which would turn a wide 0x161 into
                           // 0x61, an 'a'.
                           return static_cast<unsigned>(c) < 128 &&
                                  std::char_traits<char>::find(kLetters, sizeof kLetters - 1,
                                                               static_cast<char>(c)) != nullptr;
                       });
}

} // namespace

std::string temporaryPrefix(const std::string& name)
{
    return prefixOf(name);
}

std::wstring temporaryPrefix(const std::wstring& name)
{
    return prefixOf(name);
}

// Nothing here checks that the name is free; callers create the file exclusively and ask again
// when it exists.
std::string temporaryName(const std::string& prefix)
{
    return nameAfter(prefix);
}

std::wstring temporaryName(const std::wstring& prefix)
{
    return nameAfter(prefix);
}

bool isTemporaryName(const std::string& candidate, const std::string& prefix)
{
    return hasTheNaming(candidate, prefix);
}

bool isTemporaryName(const std::wstring& candidate, const std::wstring& prefix)
{
    return hasTheNaming(candidate, prefix);
}
