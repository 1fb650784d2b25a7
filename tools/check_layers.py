#!/usr/bin/env python3
"""Every #include against the DEPS of its target.

    tools/check_layers.py [ROOT]

Each layer's folder may include its own headers and those of the layers its DEPS reach (closed
transitively); its tests (<folder>/tests/, display tests too) and its programs
(<folder>/main/) may include the same, plus GoogleTest in the tests.  The toolkit headers (FLTK,
X11, libpng) belong to the window layer and to the layers above it.  A quoted include is looked
up as the compiler looks it up: beside the including file first, then from the root.

A project header is included in quotes, never in angle brackets (those are the compiler's
search of the system's folders).  A .cpp that no target compiles (CMake takes the .cpp files of a
layer's folder and of its tests/, and the files and globs that CMakeLists.txt and the included
.cmake files name) is a fault too: it would sit unbuilt while the check passes.  And every DEPS of
a layer must be reached by an include of its files: a DEPS that nothing uses still orders the
layer map and the link.

Prints one line per fault,
    file:line: #include "x/y.h" — target T may not include folder F
and exits 1 if there is any.
"""

import fnmatch
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_graph  # noqa: E402

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".cpp", ".h")
# Angle-bracket headers that are not the standard library's or POSIX's: the layer they need.
TOOLKIT = (("FL/", "hv_window"), ("X11/", "hv_window"), ("png.h", "hv_window"))
SKIPPED = ("build", ".git")
# A .cpp path or glob that a CMake file names, with the variable that roots it (if any).
CMAKE_SOURCE = re.compile(r"(\$\{(CMAKE_CURRENT_LIST_DIR|CMAKE_CURRENT_SOURCE_DIR|PROJECT_SOURCE_DIR)\}/)?([\w./*-]+\.cpp)\b")


def project_files(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        if rel_top == ".":
            dirs[:] = [d for d in dirs if not d.startswith(SKIPPED)]
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.normpath(os.path.join(rel_top, name))


def is_test(path, folder):
    return path.startswith(folder + "/tests/")


def cmake_named_sources(root):
    """The .cpp paths and globs (relative to the root) that CMakeLists.txt and the .cmake files
    name outside the layers' own globs.  An included .cmake file is included from the root, so
    only ${CMAKE_CURRENT_LIST_DIR} is its own folder."""
    named = []
    for top, dirs, files in os.walk(root):
        if os.path.relpath(top, root) == ".":
            dirs[:] = [d for d in dirs if not d.startswith(SKIPPED)]
        for name in files:
            if name != "CMakeLists.txt" and not name.endswith(".cmake"):
                continue
            here = os.path.relpath(top, root)
            with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                for m in CMAKE_SOURCE.finditer(f.read()):
                    base = here if m.group(2) == "CMAKE_CURRENT_LIST_DIR" else "."
                    named.append(os.path.normpath(os.path.join(base, m.group(3))))
    return named


def compiled(path, layers, others, named):
    folder = os.path.dirname(path)
    if any(folder in (layer.folder, layer.folder + "/tests") for layer in layers.values()):
        return True
    if any(folder == f for f, _ in others.values()):
        return True
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in named)


def check(root):
    layers = layer_graph.read_layers(root)
    others = layer_graph.read_other_executables(root, layers)
    named = cmake_named_sources(root)
    faults = []
    unowned = []
    uncompiled = []
    used = {t: set() for t in layers}  # the layers the includes of each layer's files reach
    for path in project_files(root):
        exe = next((t for t, (folder, _) in others.items() if path.startswith(folder + "/")), None)
        if exe:
            target, reach, test = exe, others[exe][1], exe.endswith("_tests")
        else:
            layer = layer_graph.owner(layers, path)
            if layer is None:
                unowned.append(path)
                continue
            target, reach, test = layer.target, layer.closure | {layer.target}, is_test(path, layer.folder)
        if path.endswith(".cpp") and not compiled(path, layers, others, named):
            uncompiled.append(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                kind, name = m.groups()
                close = ">" if kind == "<" else '"'
                where = f"{path}:{number}: #include {kind}{name}{close}"
                if kind == "<":
                    if name.startswith("gtest/") or name.startswith("gmock/"):
                        if not test:
                            faults.append(f"{where} — only tests may include GoogleTest")
                        continue
                    need = next((t for prefix, t in TOOLKIT if name.startswith(prefix)), None)
                    if need and need not in reach:
                        faults.append(f"{where} — target {target} may not include the toolkit of {need}")
                    elif need and target in used:
                        used[target].add(need)
                    elif not need and os.path.isfile(os.path.join(root, name)):
                        faults.append(f'{where} — a header of the project is included in quotes: #include "{name}"')
                    continue
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if os.path.exists(os.path.join(root, beside)):
                    found = beside
                elif os.path.exists(os.path.join(root, name)):
                    found = os.path.normpath(name)
                else:
                    faults.append(f"{where} — no such file beside it or from the root")
                    continue
                to = layer_graph.owner(layers, found)
                own = next((t for t, (folder, _) in others.items() if found.startswith(folder + "/")), None)
                if own:
                    if own != target:
                        faults.append(f"{where} — target {target} may not include the files of {own}")
                elif to is None:
                    faults.append(f"{where} — {found} belongs to no layer")
                elif to.target not in reach:
                    faults.append(f"{where} — target {target} may not include folder {to.folder}/ ({to.target})")
                elif target in used:
                    used[target].add(to.target)
    for path in unowned:
        faults.append(f"{path}:1: belongs to no layer of CMakeLists.txt")
    for path in uncompiled:
        faults.append(f"{path}:1: no target compiles it (a layer builds the .cpp files of its folder and of its"
                      " tests/ only; a folder of its own needs a layer of its own)")
    for layer in layers.values():
        for dep in layer.deps:
            if not ({dep} | layers[dep].closure) & used[layer.target]:
                faults.append(f"CMakeLists.txt:{layer.line}: {layer.target} names {dep} in its DEPS, and no include"
                              f" of {layer.folder}/ reaches it")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layers of CMakeLists.txt", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
