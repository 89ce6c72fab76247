#!/usr/bin/python3
"""Every relative link of the README and of the pages under docs/ leads somewhere.

A link's file must exist, relative to the page that holds it; a link to a heading (#anchor,
alone or after a page) must name a heading of that page, as GitHub makes anchors of headings.
Links with a scheme (https:, mailto:) are not followed, nor is anything inside code.

Run on the source tree and, by packaging.deb, on the installed /usr/share/doc/tamsel, where a
link to a file that is not installed breaks.

Usage: doc_links.py FOLDER   (checks FOLDER/README.md and every FOLDER/docs/**/*.md)"""

import os
import re
import sys

INLINE = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$", re.M)
FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")


def pages(folder):
    found = []
    readme = os.path.join(folder, "README.md")
    if os.path.isfile(readme):
        found.append(readme)
    for parent, _, names in os.walk(os.path.join(folder, "docs")):
        found.extend(os.path.join(parent, name) for name in sorted(names) if name.endswith(".md"))
    return found


def prose(text):
    """The text outside fenced code blocks and code spans, line by line."""
    lines, fenced = [], False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        lines.append("" if fenced else CODE_SPAN.sub("", line))
    return "\n".join(lines)


def anchor(heading):
    """GitHub's anchor of a heading: lower case, punctuation gone, spaces as hyphens."""
    text = re.sub(r"[`*_]|<[^>]*>", "", heading.strip()).lower()
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(page):
    with open(page, encoding="utf-8") as source:
        text = prose(source.read())
    seen, found = {}, set()
    for heading in re.findall(r"^#{1,6}\s+(.*?)\s*#*\s*$", text, re.M):
        base = anchor(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else "%s-%d" % (base, count))
    return found


def broken_links(folder):
    """(page, link, why) for every link of the folder's pages that leads nowhere."""
    broken = []
    for page in pages(folder):
        with open(page, encoding="utf-8") as source:
            text = prose(source.read())
        for link in INLINE.findall(text) + REFERENCE.findall(text):
            if re.match(r"^[a-z][a-z0-9+.-]*:", link, re.I):
                continue
            path, _, fragment = link.partition("#")
            target = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = os.path.relpath(page, folder)
            if not os.path.exists(target):
                broken.append((where, link, "no such file"))
            elif fragment and target.endswith(".md") and fragment not in anchors(target):
                broken.append((where, link, "no such heading"))
    return broken


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    checked = pages(folder)
    if not checked:
        print("FAILED: no README.md nor docs/ in %s" % folder)
        return 1
    broken = broken_links(folder)
    for page, link, why in broken:
        print("%s: %s (%s)" % (page, link, why))
    print("%d pages, %d broken links" % (len(checked), len(broken)))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
