#!/usr/bin/python3 -B
"""Writes the Debian package's machine-readable copyright file: the program's
own licence (LICENSE) under `Files: *`, then one paragraph for each library
built into it, taken from the Debian copyright file of its source tree or
package, with the texts of the licences they name. Standard library only.

    make_copyright.py OUT LICENSE NAME CONTACT [LIBRARY...]

Each LIBRARY is FILES|COMMENT|COPYRIGHT_FILE|PATTERN[,PATTERN...]: the
paragraphs of COPYRIGHT_FILE whose Files field is one of the PATTERNs are
written with their Files field replaced by FILES (several for several
PATTERNs, joined by ", " in FILES), each with COMMENT. Or
FILES|COMMENT|LICENCE_FILE|=NAME, for a source tree without Debian's
copyright file: one paragraph with the "Copyright (c)" lines of the tree's
own licence file, under the licence NAME, whose text follows them there.
"""

import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """The deb822 paragraphs of text as lists of (field, value), a value's
    continuation lines kept as they are."""
    found, fields = [], []
    for line in text.splitlines():
        if not line.strip():
            if fields:
                found.append(fields)
            fields = []
        elif line[0] in " \t":
            if not fields:
                raise ValueError("a continuation line before any field: %r" % line)
            name, value = fields[-1]
            fields[-1] = (name, value + "\n" + line)
        elif not line.startswith("#"):
            name, _, value = line.partition(":")
            fields.append((name.strip(), value.strip()))
    if fields:
        found.append(fields)
    return found


def field(fields, name):
    for key, value in fields:
        if key.lower() == name.lower():
            return value
    return None


def license_names(expression):
    """The short names a License field's first line combines with "or",
    "and" and commas."""
    first = expression.split("\n", 1)[0]
    return [n for n in re.split(r",?\s+(?:or|and)\s+|,\s*", first) if n]


def licence_file(path):
    """A licence file as its copyright holders ("Copyright (c)" lines) and the
    licence's text, which follows the last of them, as a deb822 value's
    continuation lines."""
    lines = open(path, encoding="utf-8").read().splitlines()
    at = [i for i, l in enumerate(lines) if l.startswith("Copyright (c) ")]
    if not at:
        raise ValueError("%s: no copyright line" % path)
    text = lines[at[-1] + 1:]
    while text and not text[0].strip():
        text.pop(0)
    holders = [lines[i][len("Copyright (c) "):].strip() for i in at]
    return holders, "".join("\n " + (l if l.strip() else ".") for l in text)


def folded(name, value):
    """A field as deb822 writes it; continuation lines are indented already."""
    first, _, rest = value.partition("\n")
    return (name + ": " + first if first else name + ":") + ("\n" + rest if rest else "")


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    out, license_path, name, contact = argv[1:5]
    holders, text = licence_file(license_path)
    if len(holders) != 1:
        raise ValueError("%s: not one copyright line" % license_path)
    output = [[("Format", FORMAT), ("Upstream-Name", name), ("Upstream-Contact", contact)],
              [("Files", "*"), ("Copyright", holders[0]), ("License", "Expat")]]
    texts = {"Expat": text}
    wanted = ["Expat"]
    for library in argv[5:]:
        files, comment, path, patterns = library.split("|")
        if patterns.startswith("="):
            short = patterns[1:]
            holders, text = licence_file(path)
            output.append([("Files", files), ("Copyright", "\n ".join(holders)),
                           ("License", short), ("Comment", comment)])
            wanted += [short] if short not in wanted else []
            texts.setdefault(short, text)
            continue
        given = paragraphs(open(path, encoding="utf-8").read())
        for pattern, label in zip(patterns.split(","), files.split(", ")):
            matches = [p for p in given if field(p, "Files") == pattern]
            if len(matches) != 1:
                raise ValueError("%s: %d paragraphs for Files: %s" % (path, len(matches), pattern))
            license = field(matches[0], "License")
            output.append([("Files", label), ("Copyright", field(matches[0], "Copyright")),
                           ("License", license), ("Comment", comment)])
            names = license_names(license)
            wanted += [n for n in names if n not in wanted]
            # A licence's text in its own paragraph; the first file that gives it wins.
            for p in given:
                standalone = field(p, "License")
                if field(p, "Files") is None and "\n" in (standalone or ""):
                    short, _, body = standalone.partition("\n")
                    texts.setdefault(short.strip(), "\n" + body)
    for short in wanted:
        if short not in texts:
            raise ValueError("no text of the licence %s" % short)
        output.append([("License", short + texts[short])])
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n\n".join("\n".join(folded(n, v) for n, v in p) for p in output) + "\n")


if __name__ == "__main__":
    main(sys.argv)
