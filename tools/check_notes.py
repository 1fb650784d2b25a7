#!/usr/bin/env python3
"""Every file a NOTES.md (or docs/ARCHITECTURE.md) names must exist.

    tools/check_notes.py [ROOT]

Notes go stale when a file they point at is renamed or removed; this finds that.  A name in
backticks is taken as a file of the tree when it names a source file (`.h`, `.cpp`, `.py`, `.md`,
`.cmake`, `.sh`) or holds a '/' after a folder that exists (`BM_Row/1001/1` is a benchmark, not a
path).  A path is looked up from the root, then from the notes' own folder; a bare source name
anywhere in the tree.  Globs (`data/*.csv`) and brace lists (`x.{h,cpp}`) must match something.
Placeholders (`<layout>`), variables (`$HOME/...`), build outputs (`build/...`), bare extensions
(`.prf`) and output names (`job_series.tsv`) are passed over.  Markdown links `[text](target)` must
reach a file too.

Prints one line per fault,
    engine/data/NOTES.md:12: `Old_Name.h` names no file
and exits 1 if there is any.
"""

import fnmatch
import glob
import os
import re
import sys

SKIPPED = ("build", ".git")
SOURCES = (".h", ".cpp", ".py", ".md", ".cmake", ".sh")
TICKED = re.compile(r"`([^`\n]+)`")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def tree_files(root):
    paths = []
    for top, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(SKIPPED)]
        paths += [os.path.relpath(os.path.join(top, name), root) for name in files]
    return paths


def expand(token):
    """x.{h,cpp} -> x.h, x.cpp"""
    m = re.search(r"\{([^{}]*)\}", token)
    if not m:
        return [token]
    return [w for part in m.group(1).split(",")
            for w in expand(token[:m.start()] + part + token[m.end():])]


def cited_files(root, folder, token):
    """The names a token cites as files of the tree (none when it is no file name)."""
    if any(c in token for c in "<>$ ()=;:'\"") or token.startswith(("build", ".", "-")):
        return []
    names = expand(token)
    if "/" in token:
        first = names[0].split("/")[0]
        if token.endswith(SOURCES) or any(os.path.isdir(os.path.join(root, base, first)) for base in ("", folder)):
            return names
        return []
    return names if token.endswith(SOURCES) else []


def exists(root, folder, name, paths):
    if "/" in name:
        return any(glob.glob(os.path.join(root, base, name.rstrip("/"))) for base in ("", folder))
    return any(fnmatch.fnmatch(os.path.basename(p), name) for p in paths)


def check(root):
    paths = tree_files(root)
    notes = sorted(p for p in paths if os.path.basename(p) == "NOTES.md") + [os.path.join("docs", "ARCHITECTURE.md")]
    faults = []
    for rel in notes:
        path = os.path.join(root, rel)
        if not os.path.exists(path):
            continue
        folder = os.path.dirname(rel)
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for token in TICKED.findall(line):
                    if any(not exists(root, folder, name, paths) for name in cited_files(root, folder, token)):
                        faults.append(f"{rel}:{number}: `{token}` names no file")
                for target in LINK.findall(line):
                    if "://" in target or target.startswith("#"):
                        continue
                    if not os.path.exists(os.path.normpath(os.path.join(root, folder, target.split("#")[0]))):
                        faults.append(f"{rel}:{number}: the link ({target}) reaches no file")
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
