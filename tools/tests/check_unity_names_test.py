#!/usr/bin/env python3
"""tools/check_unity_names.py on small trees of its own: the names two sources of one batch keep
each to themselves are named with both places; what is no such name passes."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
# Batches of two: a.cpp and b.cpp share one, c.cpp is alone in the next.
CMAKE = """\
set(HELVORIN_UNITY_BATCH 2 CACHE STRING "Sources of a layer in one translation unit")
helvorin_layer(lib_low low)
"""
PLAIN_C = "namespace Low {\nint c_only() { return 3; }\n}\n"


class CheckUnityNames(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=f"helvorin_check_unity_names_{os.getpid()}_")
        self.addCleanup(shutil.rmtree, self.root)
        self.write("CMakeLists.txt", CMAKE)
        self.write("low/c.cpp", PLAIN_C)

    def write(self, path, text):
        os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(self.root, path), "w") as f:
            f.write(text)

    def run_check(self, *options):
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "check_unity_names.py"), self.root, *options],
                           capture_output=True, text=True)
        return r.returncode, r.stdout.splitlines()

    def test_each_case(self):
        helper = "namespace Low {\nnamespace {\nfloat dot(float a, float b) { return a * b; }\n}\n}\n"
        cases = [
            # (a.cpp, b.cpp, the one line expected, or None when the pair passes)
            ("two unnamed-namespace helpers of one name",
             helper, "namespace Low {\nnamespace {\n\ndouble dot(double a) { return a; }\n}\n}\n",
             "low/b.cpp:4: `dot` is also defined at low/a.cpp:3 (one translation unit in a batch)"),
            ("a static function and a constant",
             "static int twice(int x) { return 2 * x; }\nconstexpr float Pi = 3.14159f;\n",
             "namespace Low {\nconstexpr double Pi = 3.14159265358979;\n}\n",
             "low/b.cpp:2: `Pi` is also defined at low/a.cpp:2 (one translation unit in a batch)"),
            ("a helper that hides a public function of the other source",
             helper, "namespace Low {\nfloat dot(float a, float b, float c) { return a * b * c; }\n}\n",
             "low/b.cpp:2: `dot` is also defined at low/a.cpp:3 (one translation unit in a batch)"),
            ("a type and a helper of one name",
             "namespace {\nstruct Row {\n  int n = 0;\n};\n}\n", "namespace {\nint Row(int n) { return n; }\n}\n",
             "low/b.cpp:2: `Row` is also defined at low/a.cpp:2 (one translation unit in a batch)"),
            ("aliases written apart",
             "namespace {\nusing Vec = float[3];\n}\n", "namespace {\nusing Vec = double[3];\n}\n",
             "low/b.cpp:2: `Vec` is also defined at low/a.cpp:2 (one translation unit in a batch)"),
            ("aliases written the same are one entity",
             "namespace Slots = Low;\nusing Vec = float[3];\n", "namespace Slots = Low;\nusing Vec = float[3];\n", None),
            ("a member defined by its qualified name is no helper",
             helper, "namespace Low {\nstruct Box { float dot(float) const; };\n"
             "float Box::dot(float a) const { return a; }\n}\n", None),
            ("names inside a function, a type, a comment or a string are not at namespace scope",
             helper, "namespace Low {\nint f() {\n  int dot = 2;\n  return dot;\n}\n"
             "struct Holder {\n  float dot = 0;\n};\n// float dot(float a);\n"
             "const char* Text = \"float dot(float a) {\";\n}\n", None),
            ("a brace-initialised table ends where its brace does",
             "namespace {\nconst int Table[2] = {1, 2};\nint dot = 0;\n}\n",
             "namespace {\nconst int Other[2] = {1, 2};\n}\n", None),
            ("a macro's expansion at namespace scope defines no name of its own",
             "namespace {\nREGISTER(Low, First) {\n  return;\n}\n}\n",
             "namespace {\nREGISTER(Low, Second) {\n  return;\n}\n}\n", None),
            ("a digit separator opens no character literal, a quote in one closes no string",
             "namespace {\nconstexpr int Big = 1'000'000;\nconstexpr char Quote = '\"';\nint dot = 0;\n}\n",
             helper, "low/b.cpp:3: `dot` is also defined at low/a.cpp:4 (one translation unit in a batch)"),
            ("the same public function declared in each is the header's",
             "namespace Low {\nint c_only();\n}\n", "namespace Low {\nint c_only();\n}\n", None),
        ]
        for title, a, b, expected in cases:
            with self.subTest(case=title):
                self.write("low/a.cpp", a)
                self.write("low/b.cpp", b)
                self.assertEqual(self.run_check(), (1, [expected]) if expected else (0, []))

    def test_sources_of_other_batches_pass_and_the_layer_check_names_them(self):
        self.write("low/a.cpp", "namespace {\nint scale = 2;\n}\n")
        self.write("low/b.cpp", "int b_only() { return 1; }\n")
        self.write("low/c.cpp", "namespace {\nint scale = 3;\n}\n")
        self.assertEqual(self.run_check(), (0, []))
        self.assertEqual(self.run_check("--layer"), (1, [
            "low/c.cpp:2: `scale` is also defined at low/a.cpp:2 (one translation unit in a batch)"]))
        # A source added before them moves b.cpp and c.cpp into one batch: a name of b.cpp's
        # own now meets c.cpp's.
        self.write("low/0.cpp", "int zero() { return 0; }\n")
        self.write("low/b.cpp", "namespace {\nint scale = 4;\n}\n")
        self.assertEqual(self.run_check(), (1, [
            "low/c.cpp:2: `scale` is also defined at low/b.cpp:2 (one translation unit in a batch)"]))

    def test_test_files_keep_their_names_in_a_namespace_of_their_own(self):
        include = "// A test.\n#include <gtest/gtest.h>\n\n"
        body = "namespace {\nint dot = 0;\n}  // namespace\n\nTEST(Low, Dot) { EXPECT_EQ(dot, 0); }\n"
        wrapped = include + "namespace a_test {\n\n" + body + "\n}  // namespace a_test\n"
        cases = [
            # (the test file low/tests/a_test.cpp, the lines expected)
            ("a test file outside its namespace", include + body,
             ["low/tests/a_test.cpp:1: the test file's body is not inside `namespace a_test {` ..."
              " `}  // namespace a_test` (run tools/wrap_test_sources.py)"]),
            ("a test file in its namespace", wrapped, []),
            ("a namespace of another name", wrapped.replace("a_test", "b_test"),
             ["low/tests/a_test.cpp:1: the test file's body is not inside `namespace a_test {` ..."
              " `}  // namespace a_test` (run tools/wrap_test_sources.py)"]),
            ("a namespace opened but closed before the end", wrapped + "TEST(Low, Later) {}\n",
             ["low/tests/a_test.cpp:1: the test file's body is not inside `namespace a_test {` ..."
              " `}  // namespace a_test` (run tools/wrap_test_sources.py)"]),
            ("an include below the leading block", wrapped.replace("TEST(", "#include <vector>\nTEST("),
             ["low/tests/a_test.cpp:10: an #include below the leading #include block lands inside"
              " `namespace a_test`: move it up"]),
            ("a test program of its own, with its main", include + body + "int main() { return 0; }\n", []),
        ]
        for title, text, expected in cases:
            with self.subTest(case=title):
                self.write("low/tests/a_test.cpp", text)
                self.assertEqual(self.run_check(), (1 if expected else 0, expected))
        # A support source of the folder defines what its header declares: no namespace.
        self.write("low/tests/a_test.cpp", wrapped)
        self.write("low/tests/shared_support.cpp", body)
        self.assertEqual(self.run_check(), (0, []))

    def test_the_wrapping_puts_the_body_in_its_namespace_once(self):
        sys.path.insert(0, TOOLS)
        import wrap_test_sources
        text = ("// Tests of a.\n#include \"low/a.h\"\n\n#include <gtest/gtest.h>\n\n#ifndef DATA\n"
                "#define DATA \"x\"\n#endif\n\n// The helper.\nnamespace {\nint dot = 0;\n}\n\n"
                "TEST(Low, Dot) { EXPECT_EQ(dot, 0); }\n")
        self.write("low/tests/a_test.cpp", text)
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "wrap_test_sources.py"), self.root],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""))
        with open(os.path.join(self.root, "low/tests/a_test.cpp")) as f:
            once = f.read()
        self.assertEqual(once, "// Tests of a.\n#include \"low/a.h\"\n\n#include <gtest/gtest.h>\n\n#ifndef DATA\n"
                         "#define DATA \"x\"\n#endif\n\nnamespace a_test {\n\n// The helper.\nnamespace {\n"
                         "int dot = 0;\n}\n\nTEST(Low, Dot) { EXPECT_EQ(dot, 0); }\n\n}  // namespace a_test\n")
        self.assertEqual(wrap_test_sources.wrapped(once, "a_test"), once)
        # The namespace opens before a conditional that is still open at the first line of code.
        cond = "#include <gtest/gtest.h>\n#if defined(X)\nint x = 1;\n#endif\nTEST(A, B) {}\n"
        self.assertEqual(wrap_test_sources.wrapped(cond, "c_test"),
                         "#include <gtest/gtest.h>\n\nnamespace c_test {\n\n#if defined(X)\nint x = 1;\n#endif\n"
                         "TEST(A, B) {}\n\n}  // namespace c_test\n")


if __name__ == "__main__":
    unittest.main()
