#!/usr/bin/env python3
"""Names of a layer's sources that would meet in one translation unit.

    tools/check_unity_names.py [ROOT]

A layer's sources compile in batches, one translation unit a batch (CMakeLists.txt,
HELVORIN_UNITY_BUILD).  What a source keeps to itself at namespace scope -- in an unnamed
namespace, `static`, or a `const`/`constexpr` variable -- is then seen by the sources after it in
its batch.  Two such definitions of one name are a compile error at best; at worst the second
source's call finds the first one's overload (a float helper in place of a double one) and the
build goes through with other arithmetic.  Which sources share a batch moves as files come and
go, so the rule is over the whole layer: a name that a source keeps to itself is defined by no
other source of its layer at namespace scope.  Aliases (`using X = ...`, `namespace x = ...`)
written the same in both sources are the same entity and pass.

The test programs' sources compile in batches as well; there each test file keeps its names in
a namespace of its own (tools/wrap_test_sources.py), and a test file without it is named.

Prints one line per clash,
    file:line: `name` is also defined at other/file.cpp:line (one translation unit in a batch)
and per test file outside its namespace, and exits 1 if there is any.
"""

import bisect
import functools
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_graph  # noqa: E402
import wrap_test_sources  # noqa: E402

IDENT = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = {"if", "for", "while", "return", "switch", "sizeof", "decltype", "alignof", "static_assert",
            "operator", "template", "typename", "noexcept", "requires"}


# What the scan blanks: comments, raw and plain string literals, character literals (a quote
# after a letter or digit is a digit separator) and preprocessor lines, with their continuations.
BLANKED = re.compile(r"//[^\n]*|/\*.*?\*/|R\"([^(\s]*)\(.*?\)\1\"|\"(?:\\.|[^\"\\\n])*\""
                     r"|(?<![\w'])'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:\\\n|[^\n])*", re.S | re.M)


def strip(text):
    """The source with comments, string and character literals and preprocessor lines blanked
    (newlines kept, so that line numbers hold)."""
    def blank(m):
        t = m.group(0)
        quote = '""' if t.startswith(('"', 'R"')) else ""
        return quote + re.sub(r"[^\n]", " ", t[len(quote):])
    return BLANKED.sub(blank, text)


def declared_name(statement):
    """The name a namespace-scope declaration defines, with whether it is an alias; None for a
    using-declaration or directive, a forward declaration of a type, or what is no definition."""
    s = " ".join(statement.split())
    s = re.sub(r"^template\s*<.*?>\s*", "", s)
    if not s or s.startswith(("using namespace", "extern ", "friend ", "static_assert")):
        return None
    m = re.match(r"using (\w+)\s*=", s)
    if m:
        return m.group(1), True
    m = re.match(r"namespace (\w+)\s*=", s)
    if m:
        return m.group(1), True
    if s.startswith("using ") or re.match(r"[A-Z][A-Z0-9_]*\s*\(", s):
        return None  # a using-declaration, or a macro's expansion
    m = re.match(r"(?:(?:static|inline|constexpr|const|thread_local|typedef)\s+)*(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)", s)
    if m:
        return m.group(1), False
    # A function: the name before the first parenthesis; a variable: the last name before = [ { ;
    s = re.sub(r"__attribute__\s*\(\(.*?\)\)|\[\[.*?\]\]", " ", s)
    head = re.split(r"[=\[{;]", s, maxsplit=1)[0]
    paren = head.find("(")
    if paren >= 0:
        head = head[:paren]
    names = [w for w in IDENT.findall(head) if w not in KEYWORDS]
    if "operator" in head or not names or head.rstrip().endswith("::" + names[-1]):
        # An operator, or a qualified name: the definition of something declared elsewhere.
        return None
    return names[-1], False


def internal(statement, in_unnamed):
    s = " ".join(statement.split())
    s = re.sub(r"^template\s*<.*?>\s*", "", s)
    if in_unnamed:
        return True
    return bool(re.match(r"(?:(?:inline|thread_local)\s+)*(?:static|constexpr|const)\b", s)) and "extern" not in s


@functools.lru_cache(maxsize=None)
def definitions(path):
    """(name, line, internal, alias text) of every namespace-scope declaration of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())
    newlines = [m.start() for m in re.finditer("\n", text)]
    found = []
    stack = []  # per open brace: "ns", "unnamed" or "other"
    start = 0
    for m in re.finditer(r"[{};]", text):
        i, c = m.start(), m.group(0)
        if c == "}":
            if stack:
                stack.pop()
            start = i + 1
            continue
        if any(k == "other" for k in stack):
            if c == "{":
                stack.append("other")
            start = i + 1
            continue
        statement = text[start:i]
        st = " ".join(statement.split())
        if c == "{":
            n = re.match(r"^(inline )?namespace( [\w:]+)?$", st)
            if n or st == 'extern ""':
                stack.append("unnamed" if n and not n.group(2) else "ns")
                start = i + 1
                continue
        d = declared_name(st) if st else None
        if d and not (c == ";" and re.match(r"^(struct|class|union|enum) \w+$", st)):
            name, alias = d
            first = start + len(statement) - len(statement.lstrip())
            line = bisect.bisect_left(newlines, first) + 1
            found.append((name, line, internal(st, "unnamed" in stack) or alias, st if alias else None))
        if c == "{":
            # A brace-initialised variable closes with "};": its statement ends there.
            stack.append("other")
        start = i + 1
    return found


def unity_batch(root):
    """The batch size that CMakeLists.txt sets (0: a layer is one batch)."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"set\(HELVORIN_UNITY_BATCH\s+(\d+)", f.read())
    return int(m.group(1)) if m else 0


def clashes(root, sources, batch, whole_layer=False):
    """(later path, line, name, earlier path, line) of every clash among the sources, which
    compile in this order, `batch` to a translation unit (0: all in one)."""
    batch_of = {path: (k // batch if batch > 0 else 0) for k, path in enumerate(sources)}
    defined = {}  # name -> [(path, line, internal, alias text, batch)]
    for path in sources:
        seen = set()
        for name, line, is_internal, alias in definitions(path):
            if name in seen:
                continue  # a file's own overloads and redeclarations are its own affair
            seen.add(name)
            defined.setdefault(name, []).append((path, line, is_internal, alias, batch_of[path]))
    found = []
    for name, places in sorted(defined.items()):
        if len(places) < 2 or not any(p[2] for p in places):
            continue
        for k, (path, line, _, alias, unit) in enumerate(places):
            # The first earlier place of the same batch that is not the same alias written the
            # same (with whole_layer, of all the sources).
            other = next((p for p in places[:k] if (alias is None or p[3] != alias)
                          and (whole_layer or p[4] == unit)), None)
            if other:
                found.append((path, line, name, other[0], other[1]))
    return found


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    batch = unity_batch(root)
    layers = layer_graph.read_layers(root)
    faults = []
    for layer in layers.values():
        sources = sorted(glob.glob(os.path.join(root, layer.folder, "*.cpp")))
        for path, line, name, other, other_line in clashes(root, sources, batch, "--layer" in argv):
            faults.append(f"{os.path.relpath(path, root)}:{line}: `{name}` is also defined at"
                          f" {os.path.relpath(other, root)}:{other_line} (one translation unit in a batch)")
    # The test programs compile in batches too, each test file's own names kept in its namespace.
    faults += wrap_test_sources.faults(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
