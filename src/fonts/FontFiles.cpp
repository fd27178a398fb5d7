// The font files of given folders, in the order they are tried for a character.

#include "FontFiles.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace {

// Lower case, for names that Windows compares without case.
std::string folded(std::string name)
{
    // Taken as unsigned char because std::tolower is undefined for negative values, which UTF-8
    // bytes beyond ASCII are where char is signed.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The name must be in lower case, since it is compared with folded names; its place in the table
// is its rank.
struct Preferred {
    const char* name;
    bool emoji;
};

// Monospace for Latin, Greek, Cyrillic and symbols; then CJK; then emoji.
constexpr Preferred kPreferred[] = {
    {"consola.ttf", false},
    {"dejavusansmono.ttf", false},
    {"seguisym.ttf", false},
    {"yugothr.ttc", false},
    {"yugothm.ttc", false},
    {"msgothic.ttc", false},
    {"notosanscjk-regular.ttc", false},
    {"seguiemj.ttf", true},
    {"notocoloremoji.ttf", true},
};

// A name that is not listed gets the table's size, here 9, and so sorts after the listed ones.
std::size_t rank(const std::string& foldedName)
{
    const auto found = std::find_if(std::begin(kPreferred), std::end(kPreferred),
                                    [&](const Preferred& p) { return foldedName == p.name; });
    return static_cast<std::size_t>(found - std::begin(kPreferred));
}

// A name that is nothing but an extension, such as ".ttf", does not count.
bool isFontFile(const std::string& foldedName)
{
    for (const char* extension : {".ttf", ".otf", ".ttc", ".otc"}) {
        const std::string end(extension);
        if (foldedName.size() > end.size() &&
            foldedName.compare(foldedName.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

} // namespace

std::vector<FontFile> fontFilesIn(const std::vector<std::string>& folders)
{
    struct Found {
        std::size_t rank;
        std::string name;
        FontFile file;
    };
    std::vector<Found> found;
    for (const std::string& folder : folders) {
        // Collects errors instead of throwing, so a folder that cannot be opened adds nothing and
        // the next is still read.
        std::error_code error;
        for (std::filesystem::directory_iterator it(fileSystemPath(folder), error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = folded(utf8Text(it->path().filename()));
            if (!isFontFile(name) || !it->is_regular_file(error))
                continue;
            const std::size_t place = rank(name);
            // The bound comes first: an unlisted font's rank is one past the table's end.
            const bool emoji = place < std::size(kPreferred) && kPreferred[place].emoji;
            // Takes face 0 of a collection, and leaves covers empty, so the file must be opened to
            // tell what it has.
            found.push_back({place, name, FontFile{utf8Text(it->path()), 0, emoji, {}}});
        }
    }
    // Stable, so files of the same name stay in the order of their folders.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
    });
    std::vector<FontFile> files;
    for (Found& f : found)
        files.push_back(std::move(f.file));
    return files;
}
