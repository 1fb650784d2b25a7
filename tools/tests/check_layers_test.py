#!/usr/bin/env python3
"""tools/check_layers.py on small trees of its own: what it lets through, what it names;
tools/gen_layer_map.py --check against a map that no longer matches its CMakeLists.txt; and
tools/check_notes.py on notes that name files present and gone."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CMAKE = """\
helvorin_layer(lib_low low)
helvorin_layer(lib_mid mid DEPS lib_low)
helvorin_layer(lib_top top DEPS lib_mid)
helvorin_layer(lib_side side DEPS lib_low)
"""


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=f"helvorin_check_layers_{os.getpid()}_")
        self.addCleanup(shutil.rmtree, self.root)
        self.write("CMakeLists.txt", CMAKE)
        self.write("low/Low.h", "#pragma once\n#include <vector>\n")
        self.write("mid/Mid.h", '#pragma once\n#include "low/Low.h"\n')
        self.write("side/Side.h", '#pragma once\n#include "Side_Detail.h"\n')
        self.write("side/Side_Detail.h", '#pragma once\n#include "low/Low.h"\n')
        self.write("top/tests/support.h", '#pragma once\n#include "mid/Mid.h"\n')

    def write(self, path, text):
        os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(self.root, path), "w") as f:
            f.write(text)

    def run_check(self):
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "check_layers.py"), self.root],
                           capture_output=True, text=True)
        return r.returncode, r.stdout.splitlines()

    def test_includes_within_the_deps_pass(self):
        # Down two layers (transitively), beside the file, a test with GoogleTest and its
        # own folder's helper.
        self.write("top/Top.cpp", '#include "low/Low.h"\n#include "mid/Mid.h"\n#include <cmath>\n')
        self.write("top/tests/top_test.cpp", '#include <gtest/gtest.h>\n#include "support.h"\n#include "mid/Mid.h"\n')
        self.assertEqual(self.run_check(), (0, []))

    def test_each_include_outside_the_deps_is_named_with_its_line(self):
        cases = [
            ("low/Low.cpp", '#include <string>\n#include "mid/Mid.h"\n',
             'low/Low.cpp:2: #include "mid/Mid.h" — target lib_low may not include folder mid/ (lib_mid)'),
            ("side/Side.cpp", '#include "mid/Mid.h"\n',
             'side/Side.cpp:1: #include "mid/Mid.h" — target lib_side may not include folder mid/ (lib_mid)'),
            ("mid/tests/mid_test.cpp", '#include "top/tests/support.h"\n',
             'mid/tests/mid_test.cpp:1: #include "top/tests/support.h" — target lib_mid may not include folder'
             ' top/ (lib_top)'),
            ("mid/Mid.cpp", "#include <gtest/gtest.h>\n",
             "mid/Mid.cpp:1: #include <gtest/gtest.h> — only tests may include GoogleTest"),
            ("mid/Mid_Plot.cpp", "#include <FL/Fl.H>\n",
             "mid/Mid_Plot.cpp:1: #include <FL/Fl.H> — target lib_mid may not include the toolkit of hv_window"),
            ("top/Top.cpp", '#include "top/Gone.h"\n',
             'top/Top.cpp:1: #include "top/Gone.h" — no such file beside it or from the root'),
            ("elsewhere/Stray.cpp", "\n", "elsewhere/Stray.cpp:1: belongs to no layer of CMakeLists.txt"),
            # A project header in angle brackets is not looked up beside the file nor checked.
            ("top/Top.cpp", "#include <mid/Mid.h>\n",
             'top/Top.cpp:1: #include <mid/Mid.h> — a header of the project is included in quotes: #include "mid/Mid.h"'),
            ("low/Low.cpp", "#include <top/tests/support.h>\n",
             "low/Low.cpp:1: #include <top/tests/support.h> — a header of the project is included in quotes:"
             ' #include "top/tests/support.h"'),
            # A subfolder of a layer is no part of its glob: nothing builds it.
            ("top/detail/Extra.cpp", '#include "mid/Mid.h"\n',
             "top/detail/Extra.cpp:1: no target compiles it (a layer builds the .cpp files of its folder and of its"
             " tests/ only; a folder of its own needs a layer of its own)"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                self.write(path, text)
                try:
                    self.assertEqual(self.run_check(), (1, [message]))
                finally:
                    os.remove(os.path.join(self.root, path))

    def test_sources_that_cmake_names_are_compiled(self):
        # A program of the layer named by its path, tests of a subfolder globbed by the .cmake
        # file beside them, a folder of its own with a glob rooted at the project.
        self.write("CMakeLists.txt", CMAKE + "add_executable(prog top/main/prog.cpp)\n"
                   "include(top/tests/display/tests.cmake)\n"
                   "file(GLOB B CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/top/extra/*.cpp)\n")
        self.write("top/tests/display/tests.cmake", "file(GLOB T ${CMAKE_CURRENT_LIST_DIR}/*.cpp)\n")
        self.write("top/main/prog.cpp", '#include "mid/Mid.h"\n')
        self.write("top/tests/display/window_test.cpp", '#include "mid/Mid.h"\n')
        self.write("top/extra/more.cpp", '#include "mid/Mid.h"\n')
        self.assertEqual(self.run_check(), (0, []))

    def test_a_deps_that_no_include_reaches_is_named_at_its_line(self):
        # lib_side names lib_low and nothing of side/ includes low/ (directly or below).
        self.write("side/Side_Detail.h", "#pragma once\n")
        self.assertEqual(self.run_check(), (1, [
            "CMakeLists.txt:4: lib_side names lib_low in its DEPS, and no include of side/ reaches it"]))
        # A test's include counts: the test links what the layer links.
        self.write("side/tests/side_test.cpp", '#include "low/Low.h"\n')
        self.assertEqual(self.run_check(), (0, []))

    def test_a_circle_of_deps_is_refused_with_every_line_on_it(self):
        # The circle closed by the layer declared last (lib_low is the first line on it).
        self.write("CMakeLists.txt", CMAKE.replace("helvorin_layer(lib_low low)", "helvorin_layer(lib_low low DEPS lib_c)")
                   + "helvorin_layer(lib_c c DEPS lib_top)\n")
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "check_layers.py"), self.root],
                           capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(r.stderr.splitlines(), [
            "CMakeLists.txt:1: the DEPS form a circle: lib_low -> lib_c -> lib_top -> lib_mid -> lib_low",
            "CMakeLists.txt:1: lib_low names lib_c in its DEPS",
            "CMakeLists.txt:5: lib_c names lib_top in its DEPS",
            "CMakeLists.txt:3: lib_top names lib_mid in its DEPS",
            "CMakeLists.txt:2: lib_mid names lib_low in its DEPS",
        ])


class LayerMapCheck(unittest.TestCase):
    """The project's own map and DEPS, copied, then changed."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=f"helvorin_layer_map_{os.getpid()}_")
        self.addCleanup(shutil.rmtree, self.root)
        source = os.path.abspath(os.path.join(TOOLS, ".."))
        for top, dirs, files in os.walk(source):
            dirs[:] = [d for d in dirs if not d.startswith(("build", ".git"))]
            for name in files:
                rel = os.path.relpath(os.path.join(top, name), source)
                if name == "NOTES.md" or rel in ("CMakeLists.txt", os.path.join("docs", "ARCHITECTURE.md")):
                    os.makedirs(os.path.join(self.root, os.path.dirname(rel)), exist_ok=True)
                    shutil.copy(os.path.join(source, rel), os.path.join(self.root, rel))

    def check(self):
        return subprocess.run([sys.executable, os.path.join(TOOLS, "gen_layer_map.py"), self.root, "--check"],
                              capture_output=True, text=True)

    def edit_cmake(self, old, new):
        path = os.path.join(self.root, "CMakeLists.txt")
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w") as f:
            f.write(text.replace(old, new))

    def test_the_committed_map_matches(self):
        self.assertEqual(self.check().returncode, 0)

    def test_a_changed_deps_line_fails_with_the_difference(self):
        self.edit_cmake("helvorin_layer(hv_supercell tools/supercell DEPS tesvora_numerics hv_window)",
                        "helvorin_layer(hv_supercell tools/supercell DEPS tesvora_crystal hv_window)")
        r = self.check()
        self.assertEqual(r.returncode, 1)
        self.assertIn("+    supercell and propagation-vector searches. Uses `tesvora_crystal`, `hv_window` and below.",
                      r.stdout)
        self.assertIn("the layer list differs from CMakeLists.txt", r.stderr)

    def test_a_new_layer_needs_its_line(self):
        self.edit_cmake("helvorin_layer(hv_platform platform)",
                        "helvorin_layer(hv_platform platform)\nhelvorin_layer(hv_extra extra DEPS hv_platform)")
        r = self.check()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("missing: hv_extra", r.stderr)


class CheckNotes(unittest.TestCase):
    """Which backticked names and links count as files, and which of them are missing."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix=f"helvorin_check_notes_{os.getpid()}_")
        self.addCleanup(shutil.rmtree, self.root)
        for path in ("eng/data/Reader.h", "eng/data/Reader_Free.cpp", "eng/data/data/gen.py",
                     "eng/data/tests/reader_test.cpp", "docs/ARCHITECTURE.md"):
            self.write(path, "")

    def write(self, path, text):
        os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(self.root, path), "w") as f:
            f.write(text)

    def faults(self, notes):
        self.write("eng/data/NOTES.md", notes)
        r = subprocess.run([sys.executable, os.path.join(TOOLS, "check_notes.py"), self.root],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 1 if r.stdout else 0)
        return r.stdout.splitlines()

    def test_names_that_exist_pass(self):
        self.assertEqual(self.faults(
            "Root path `eng/data/Reader.h`, own folder `data/gen.py`, bare `Reader.h` and `reader_test.cpp`,\n"
            "a glob `Reader_*.cpp`, a brace list `eng/data/Reader{.h,_Free.cpp}`, a folder `eng/data/`,\n"
            "a link [map](../../docs/ARCHITECTURE.md).\n"), [])

    def test_what_is_no_file_of_the_tree_is_passed_over(self):
        self.assertEqual(self.faults(
            "Outputs `.prf` and `_init.pcr` and `job_series.tsv`, `build/supercell`, `$HOME/.memo`,\n"
            "`Profile_Data_Input_<layout>.cpp`, a benchmark row `BM_Cycle/1001/1`, code `Run_Job(x)`,\n"
            "`-DHELVORIN_BENCHMARKS=ON`, a web link [site](https://example.org/a.md).\n"), [])

    def test_missing_names_are_named_with_their_line(self):
        self.assertEqual(self.faults(
            "Fine `Reader.h`.\n"
            "Gone: `eng/data/Old.h`, `Gone.cpp`, `data/gen_old.py`, `Unbuilt_*.cpp`, `eng/data/Reader.{h,cpp}`.\n"
            "Link [old](../Old/NOTES.md).\n"), [
            "eng/data/NOTES.md:2: `eng/data/Old.h` names no file",
            "eng/data/NOTES.md:2: `Gone.cpp` names no file",
            "eng/data/NOTES.md:2: `data/gen_old.py` names no file",
            "eng/data/NOTES.md:2: `Unbuilt_*.cpp` names no file",
            "eng/data/NOTES.md:2: `eng/data/Reader.{h,cpp}` names no file",
            "eng/data/NOTES.md:3: the link (../Old/NOTES.md) reaches no file",
        ])


if __name__ == "__main__":
    unittest.main()
