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

Prints one line per clash,
    file:line: `name` is also defined at other/file.cpp:line (one translation unit in a batch)
and exits 1 if there is any.
"""

import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_graph  # noqa: E402

IDENT = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = {"if", "for", "while", "return", "switch", "sizeof", "decltype", "alignof", "static_assert",
            "operator", "template", "typename", "noexcept", "requires"}


def strip(text):
    """The source with comments, string and character literals and preprocessor lines blanked
    (newlines kept, so that line numbers hold)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i) or (c == "#" and (i == 0 or text[i - 1] == "\n")):
            j = text.find("\n", i)
            j = n if j < 0 else j
            # A preprocessor line may go on over a backslash.
            while c == "#" and j < n and j > 0 and text[j - 1] == "\\":
                k = text.find("\n", j + 1)
                j = n if k < 0 else k
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        m = re.match(r'R"([^(\s]*)\(', text[i:i + 40])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = ")" + m.group(1) + '"'
            j = text.find(end, i)
            j = n if j < 0 else j + len(end)
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:j]))
            i = j
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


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
    if s.startswith("using "):
        return None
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


def definitions(path):
    """(name, line, internal, alias text) of every namespace-scope declaration of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())
    found = []
    stack = []  # per open brace: "ns", "unnamed" or "other"
    start = 0
    i, n = 0, len(text)
    pending = ""
    while i < n:
        c = text[i]
        if c in "{;}":
            at_namespace_scope = all(k != "other" for k in stack)
            statement = pending + text[start:i]
            if c == "}":
                if stack:
                    stack.pop()
                pending, start = "", i + 1
                i += 1
                continue
            if at_namespace_scope:
                st = statement.strip()
                if c == "{":
                    m = re.match(r"^(inline\s+)?namespace(\s+[\w:]+)?\s*$", " ".join(st.split()))
                    if m:
                        stack.append("ns" if m.group(2) else "unnamed")
                        pending, start = "", i + 1
                        i += 1
                        continue
                    if re.match(r'^extern\s+""\s*$', st):
                        stack.append("ns")
                        pending, start = "", i + 1
                        i += 1
                        continue
                d = declared_name(st) if st else None
                if d and not (c == ";" and re.match(r"^(struct|class|union|enum)\s+\w+$", " ".join(st.split()))):
                    name, alias = d
                    line = text.count("\n", 0, start + len(statement) - len(statement.lstrip()) - len(pending)) + 1
                    found.append((name, line, internal(st, "unnamed" in stack) or alias, " ".join(st.split()) if alias else None))
                if c == "{":
                    # A brace-initialised variable closes with "};": its statement ends there.
                    stack.append("other")
                pending, start = "", i + 1
            else:
                if c == "{":
                    stack.append("other")
                start = i + 1
            i += 1
            continue
        i += 1
    return found


def unity_batch(root):
    """The batch size that CMakeLists.txt sets (0: a layer is one batch)."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"set\(HELVORIN_UNITY_BATCH\s+(\d+)", f.read())
    return int(m.group(1)) if m else 0


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    whole_layer = "--layer" in argv
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    layers = layer_graph.read_layers(root)
    batch = unity_batch(root)
    faults = []
    # The libraries compile in batches (the test programs source by source).
    for layer in layers.values():
        sources = sorted(glob.glob(os.path.join(root, layer.folder, "*.cpp")))
        if batch > 0:
            batch_of = {path: k // batch for k, path in enumerate(sources)}
        else:
            batch_of = {path: 0 for path in sources}
        defined = {}  # name -> [(relative path, line, internal, alias text)]
        for path in sources:
            rel = os.path.relpath(path, root)
            seen = set()
            for name, line, is_internal, alias in definitions(path):
                if name in seen:
                    continue  # a file's own overloads and redeclarations are its own affair
                seen.add(name)
                defined.setdefault(name, []).append((rel, line, is_internal, alias, batch_of[path]))
        for name, places in sorted(defined.items()):
            if len(places) < 2 or not any(p[2] for p in places):
                continue
            for k, (rel, line, _, alias, unit) in enumerate(places):
                # The first earlier place of the same batch that is not the same alias written
                # the same (with --layer, of the whole layer).
                other = next((p for p in places[:k] if (alias is None or p[3] != alias)
                              and (whole_layer or p[4] == unit)), None)
                if other:
                    faults.append(f"{rel}:{line}: `{name}` is also defined at {other[0]}:{other[1]}"
                                  " (one translation unit in a batch)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
