# SPDX-License-Identifier: MIT
"""Checks the links of the README and of docs/: each relative link leads to a
file of the tree, and each #anchor to a heading of its page, as GitHub names
headings. Text moved from one page to another keeps its readers only so.

    check_links.py ROOT
"""

import glob
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")


def prose(path):
    """The lines of a Markdown file outside its fenced code blocks."""
    inside = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            inside = not inside
        elif not inside:
            yield line


def anchors(path):
    """The anchors of a page's headings: lower case, punctuation dropped, blanks as '-'."""
    found = set()
    for line in prose(path):
        heading = re.match(r"#+\s+(.*?)\s*$", line)
        if heading:
            found.add(re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-"))
    return found


def broken_links(root):
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    for page in pages:
        for line in prose(page):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue
                path, _, anchor = target.partition("#")
                linked = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                where = "%s: %s" % (os.path.relpath(page, root), target)
                if not os.path.exists(linked):
                    yield where + ": no such file"
                elif anchor and (not linked.endswith(".md") or anchor not in anchors(linked)):
                    yield where + ": no such heading"


def main(root):
    broken = list(broken_links(root))
    for link in broken:
        sys.stderr.write("check_links.py: %s\n" % link)
    return 1 if broken else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: check_links.py ROOT\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
