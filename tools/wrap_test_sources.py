#!/usr/bin/env python3
"""Puts the body of every test file in a namespace named after the file.

    tools/wrap_test_sources.py [ROOT] [--check]

A test program's sources compile in batches, one translation unit a batch (CMakeLists.txt,
HELVORIN_UNITY_BUILD), as the layers' sources do.  Test files are full of helpers of the same
names (`Read_Job`, `Fixture`, an unnamed namespace, a file-scope `using namespace`), so each test
file keeps what follows its leading block of comments and #include lines inside
`namespace <stem> {` ... `}  // namespace <stem>`, <stem> being the file name without `.cpp`:
`frame_test.cpp` opens `namespace frame_test {`.  GoogleTest's macros work inside a namespace and
the names of the tests do not change.

Every `*_test.cpp` under a `tests/` folder is wrapped, except a file that defines `main` (it is
a program of its own).  The other sources of a tests folder (`*_support.cpp`) define what a
shared header declares: they are left as they are and compile alone.  A file already wrapped is left as it is, so the tool
can be run again over the tree after a merge; a new test file gets its namespace by running it.

What the wrapping cannot mend is printed and left to be mended by hand: an #include below the
leading block (it would land inside the namespace).  Inside the namespace, a `PrintTo` or
`operator<<` for a type of another namespace is no longer found by GoogleTest (it looks in the
type's own namespace), a function that a shared header declares must be defined outside it, and
a shared header's namespace that the file opened again to use its helpers is a new namespace
inside: `using namespace ::<helpers>;` in it reaches the header's.  The compiler or the linker
says which.

With --check nothing is written: every file that is not wrapped is printed and the exit status
is 1 (tools/check_unity_names.py runs the same check as part of the unity-build checks).
"""

import os
import re
import sys

DIRECTIVE = re.compile(r"[ \t]*#")
CONDITIONAL_OPEN = re.compile(r"[ \t]*#[ \t]*if")
CONDITIONAL_CLOSE = re.compile(r"[ \t]*#[ \t]*endif")
INCLUDE = re.compile(r"[ \t]*#[ \t]*include\b")
DEFINES_MAIN = re.compile(r"^\s*int\s+main\s*\(", re.M)


def test_sources(root):
    """Every test file of the tree that is to be wrapped, sorted."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        if "tests" not in os.path.relpath(folder, root).split(os.sep):
            continue
        for name in sorted(files):
            if name.endswith("_test.cpp"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    if not DEFINES_MAIN.search(f.read()):
                        found.append(path)
    return sorted(found)


def namespace_name(path):
    return os.path.splitext(os.path.basename(path))[0]


def split_head(lines):
    """The index of the line after the leading block of comments and preprocessor lines: after
    its last preprocessor line (the comments that introduce the code stay with the code), or
    at an #if still open at the first line of code (the namespace must not open inside a
    conditional that closes after it)."""
    in_comment = False
    continued = False
    depth = 0
    after_directives = 0
    open_at = 0
    for k, line in enumerate(lines):
        s = line.strip()
        if in_comment:
            in_comment = "*/" not in s
            continue
        if continued:
            continued = s.endswith("\\")
            if depth == 0 and not continued:
                after_directives = k + 1
            continue
        if not s or s.startswith("//"):
            continue
        if s.startswith("/*"):
            in_comment = "*/" not in s[2:]
            continue
        if DIRECTIVE.match(line):
            if CONDITIONAL_OPEN.match(line):
                if depth == 0:
                    open_at = k
                depth += 1
            elif CONDITIONAL_CLOSE.match(line):
                depth -= 1
            continued = s.endswith("\\")
            if depth == 0 and not continued:
                after_directives = k + 1
            continue
        return after_directives if depth == 0 else open_at
    return after_directives if depth == 0 else open_at


def is_wrapped(text, name):
    """Whether the file's body is wrapped in its namespace: the first line of code opens it
    and the last line closes it."""
    lines = text.splitlines()
    k = split_head(lines)
    body = [line for line in lines[k:] if line.strip()]
    return bool(body) and body[0].strip() == f"namespace {name} {{" \
        and body[-1].strip() == f"}}  // namespace {name}"


def late_includes(text):
    """Line numbers of the #include lines below the leading block."""
    lines = text.splitlines()
    k = split_head(lines)
    return [n + 1 for n in range(k, len(lines)) if INCLUDE.match(lines[n])]


def wrapped(text, name):
    """The text with its body inside `namespace <name>` (the text itself if it already is)."""
    if is_wrapped(text, name):
        return text
    lines = text.splitlines()
    k = split_head(lines)
    head = lines[:k]
    while head and not head[-1].strip():
        head.pop()
    body = lines[k:]
    while body and not body[0].strip():
        body.pop(0)
    while body and not body[-1].strip():
        body.pop()
    out = head + ([""] if head else []) + [f"namespace {name} {{", ""] + body + ["", f"}}  // namespace {name}"]
    return "\n".join(out) + "\n"


def faults(root):
    """One line per test file that is not wrapped, and per #include the wrapping would put
    inside a namespace (paths relative to the root)."""
    found = []
    for path in test_sources(root):
        rel = os.path.relpath(path, root)
        name = namespace_name(path)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for line in late_includes(text):
            found.append(f"{rel}:{line}: an #include below the leading #include block lands inside"
                         f" `namespace {name}`: move it up")
        if not is_wrapped(text, name):
            found.append(f"{rel}:1: the test file's body is not inside `namespace {name} {{` ..."
                         f" `}}  // namespace {name}` (run tools/wrap_test_sources.py)")
    return found


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    if "--check" not in argv:
        for path in test_sources(root):
            name = namespace_name(path)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if not is_wrapped(text, name):
                with open(path, "w", encoding="utf-8") as f:
                    f.write(wrapped(text, name))
    found = faults(root)
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
