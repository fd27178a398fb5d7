#!/usr/bin/python3 -B
"""Writes the Debian package's changelog entry of a release from its section
in CHANGELOG.md ("## VERSION"): each paragraph and each list item becomes one
"*" item, wrapped as Debian's changelogs are; a "### Heading" becomes
"[ Heading ]". Standard library only.

    make_debian_changelog.py CHANGELOG.md OUT PACKAGE VERSION MAINTAINER DATE
"""

import re
import sys
import textwrap


def release_section(text, version):
    """The lines under "## VERSION", up to the next "## " heading."""
    lines = text.splitlines()
    heading = "## " + version
    if heading not in lines:
        raise ValueError("CHANGELOG.md has no section %r" % heading)
    start = lines.index(heading) + 1
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start:end]


def items(lines):
    """The section's items as ("heading" or "item", text), Markdown's emphasis
    and code marks taken out."""
    found, current = [], None
    for line in lines + [""]:
        stripped = line.strip()
        if line.startswith("### "):
            found.append(("heading", line[4:].strip()))
            current = None
        elif not stripped:
            current = None
        elif stripped.startswith("- ") or current is None:
            current = ["item", stripped[2:] if stripped.startswith("- ") else stripped]
            found.append(current)
        else:
            current[1] += " " + stripped
    return [(kind, re.sub(r"[*`]", "", text)) for kind, text in found]


def main(argv):
    if len(argv) != 7:
        sys.exit(__doc__)
    source, out, package, version, maintainer, date = argv[1:]
    body = []
    for kind, text in items(release_section(open(source, encoding="utf-8").read(), version)):
        if kind == "heading":
            body.append("  [ %s ]" % text)
        else:
            body += textwrap.wrap(text, 78, initial_indent="  * ", subsequent_indent="    ",
                                  break_on_hyphens=False)
    if not body:
        raise ValueError("the section of %s in CHANGELOG.md is empty" % version)
    entry = ["%s (%s) unstable; urgency=medium" % (package, version), ""] + body
    entry += ["", " -- %s  %s" % (maintainer, date)]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(entry) + "\n")


if __name__ == "__main__":
    main(sys.argv)
