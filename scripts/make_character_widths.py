#!/usr/bin/python3
"""Writes src/text/CharacterWidth.cpp: how many columns of a monospace text field
each character takes, from this Python's Unicode database. Wide and fullwidth
characters (CJK, most emoji) take two; combining marks and invisible format
characters none; all others one. Run with /usr/bin/python3 from the repository
root; it formats what it writes with clang-format."""

import subprocess
import sys
import unicodedata


def columns(codepoint):
    character = chr(codepoint)
    category = unicodedata.category(character)
    # The soft hyphen is drawn: Dear ImGui's default font has a glyph for it.
    if category in ("Mn", "Me", "Cf") and codepoint != 0xAD:
        return 0
    # The CJK planes are wide where nothing is assigned yet too.
    if 0x20000 <= codepoint <= 0x3FFFD:
        return 2
    if category != "Cn" and unicodedata.east_asian_width(character) in ("W", "F"):
        return 2
    return 1


def ranges():
    found = []
    start, width = 0, columns(0)
    for codepoint in range(1, sys.maxunicode + 1):
        this = columns(codepoint)
        if this != width:
            if width != 1:
                found.append((start, codepoint - 1, width))
            start, width = codepoint, this
    if width != 1:
        found.append((start, sys.maxunicode, width))
    return found


def main():
    rows = ["{0x%X, 0x%X, %d}," % r for r in ranges()]
    lines = []
    line = "   "
    for row in rows:
        if len(line) + 1 + len(row) > 100:
            lines.append(line)
            line = "   "
        line += " " + row
    lines.append(line)
    path = "src/text/CharacterWidth.cpp"
    with open(path, "w") as out:
        out.write(f"""// How many columns a character takes in the text field, from Unicode {unicodedata.unidata_version}'s East Asian
// Width and general categories. Written by scripts/make_character_widths.py.

#include "CharacterWidth.h"

#include <algorithm>
#include <iterator>

namespace {{

struct Columns {{
    char32_t first;
    char32_t last;
    int columns;
}};

// Every character outside these ranges takes one column.
constexpr Columns kRanges[] = {{
{chr(10).join(lines)}
}};

}} // namespace

int characterColumns(char32_t codepoint)
{{
    const auto after = std::upper_bound(
        std::begin(kRanges), std::end(kRanges), codepoint,
        [](char32_t c, const Columns& range) {{ return c < range.first; }});
    if (after == std::begin(kRanges))
        return 1;
    const Columns& range = *std::prev(after);
    return codepoint <= range.last ? range.columns : 1;
}}
""")
    subprocess.run(["clang-format", "-i", path], check=True)


if __name__ == "__main__":
    main()
