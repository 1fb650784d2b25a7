"""The layers as the root CMakeLists.txt declares them.

Every layer is one `helvorin_layer(<target> <folder> [DEPS <targets>...])` line of the root
CMakeLists.txt; that line is the only statement of what a layer may use.  The layer map of
docs/ARCHITECTURE.md (tools/gen_layer_map.py) and the include check (tools/check_layers.py) both
read it through this module, so neither keeps a second copy of the graph.

A file belongs to the layer of the deepest folder that holds it (engine/profiles/pattern/ is
hv_engine_pattern_profiles, not hv_engine_profiles).  The few executables declared outside
helvorin_layer (the end-to-end tests, the benchmarks) are read from their own
target_link_libraries lines, with the folder they are built from.
"""

import os
import re

LAYER_LINE = re.compile(r"^\s*helvorin_layer\(\s*(\S+)\s+(\S+)(?:\s+DEPS\s+([^)]*))?\)", re.M)
LINK_LINE = re.compile(r"^\s*target_link_libraries\(\s*(\S+)\s+PRIVATE\s+([^)]*)\)", re.M)

# Executables of their own (not helvorin_layer): the folder they are built from, the file that
# declares them.
OTHER_EXECUTABLES = {
    "hv_end_to_end_tests": ("tests/end_to_end", "tests/end_to_end/tests.cmake"),
    "helvorin_benchmarks": ("benchmarks", "CMakeLists.txt"),
}


class Layer:
    def __init__(self, target, folder, deps, line):
        self.target = target
        self.folder = folder
        self.deps = deps      # direct DEPS, as written
        self.line = line      # line of CMakeLists.txt that declares it
        self.closure = set()  # every target it may use, itself excluded


def read_layers(root):
    """The layers of the root CMakeLists.txt, keyed by target, in the order they are declared."""
    path = os.path.join(root, "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    layers = {}
    for m in LAYER_LINE.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        deps = (m.group(3) or "").split()
        layers[m.group(1)] = Layer(m.group(1), m.group(2).rstrip("/"), deps, line)
    for layer in layers.values():
        for dep in layer.deps:
            if dep not in layers:
                raise SystemExit(f"CMakeLists.txt:{layer.line}: {layer.target} names {dep}, which is no layer")
    for layer in layers.values():
        layer.closure = closure(layers, layer.deps)
    circle = find_circle(layers)
    if circle:
        # The whole way round, then every DEPS on it at its own line: the edit that closed the
        # circle is one of them, whichever layer was declared first.
        ring = circle + circle[:1]
        lines = [f"CMakeLists.txt:{layers[circle[0]].line}: the DEPS form a circle: " + " -> ".join(ring)]
        lines += [f"CMakeLists.txt:{layers[a].line}: {a} names {b} in its DEPS" for a, b in zip(ring, ring[1:])]
        raise SystemExit("\n".join(lines))
    return layers


def find_circle(layers):
    """The layers of one circle of DEPS, in the order they name each other, from the one
    declared first; empty when there is none."""
    for start in layers:
        if start not in layers[start].closure:
            continue
        # The shortest way back to `start`, breadth first over the DEPS as written.
        back = {start: None}
        todo = [start]
        while todo:
            t = todo.pop(0)
            for d in layers[t].deps:
                if d == start:
                    path = [t]
                    while back[path[-1]] is not None:
                        path.append(back[path[-1]])
                    return path[::-1]
                if d not in back:
                    back[d] = t
                    todo.append(d)
    return []


def closure(layers, deps):
    seen = set()
    todo = list(deps)
    while todo:
        t = todo.pop()
        if t not in seen:
            seen.add(t)
            todo.extend(layers[t].deps)
    return seen


def read_other_executables(root, layers):
    """target -> (folder, set of layers it may use) for the executables outside helvorin_layer."""
    out = {}
    for target, (folder, declared_in) in OTHER_EXECUTABLES.items():
        # Without its declaration its files belong to no layer, and the include check says so.
        path = os.path.join(root, declared_in)
        text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        libs = set()
        for m in LINK_LINE.finditer(text):
            if m.group(1) == target:
                libs |= {w for w in m.group(2).split() if w in layers}
        if libs:
            out[target] = (folder, libs | closure(layers, libs))
    return out


def bottom_up(layers):
    """The targets in an order where every target comes after all of its DEPS; among the ready
    ones, the order of declaration."""
    order, placed = [], set()
    pending = list(layers)
    while pending:
        ready = [t for t in pending if all(d in placed for d in layers[t].deps)]
        if not ready:
            raise SystemExit("the DEPS of " + ", ".join(pending) + " form a circle")
        t = ready[0]
        order.append(t)
        placed.add(t)
        pending.remove(t)
    return order


def owner(layers, path):
    """The layer whose folder holds the file at `path` (relative to the root), or None."""
    best = None
    for layer in layers.values():
        if path.startswith(layer.folder + "/") and (best is None or len(layer.folder) > len(best.folder)):
            best = layer
    return best
