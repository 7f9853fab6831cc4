#!/usr/bin/env python3
"""The layout check, run on small trees made for each case."""

import os
import unittest

from fixture_tree import run_on_tree

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".clang-format"), encoding="utf-8") as f:
    STYLE = f.read()

LAID_OUT = """namespace Demo {

int twice(int x)
{
    return 2 * x;
}

} // namespace Demo
"""


class FormatTest(unittest.TestCase):
    def check(self, files):
        return run_on_tree("check-format", {".clang-format": STYLE, **files})

    def test_FilesLaidOutAsTheTreeSaysPassAndBuildTreesAreNotRead(self):
        code, output = self.check({"dsplib/Twice.cpp": LAID_OUT, "build/release/unity/Batch.cpp": "int  x ;\n"})
        self.assertEqual(code, 0, output)
        self.assertIn("1 C and C++ files, 0 of them off the tree's layout", output)

    def test_EachFileOffTheLayoutIsNamedOnce(self):
        cases = [
            ("int twice(int x) { return 2*x; }\n", "a function on one line, braces and spaces off"),
            (LAID_OUT.replace("    return", "  return"), "an indent of two"),
            (LAID_OUT.replace("int twice(int x)\n{", "int twice(int x) {"), "a brace on its function's line"),
        ]
        for text, why in cases:
            with self.subTest(why):
                code, output = self.check({"modules/Twice.h": text, "modules/Kept.cpp": LAID_OUT})
                self.assertEqual(code, 1, why)
                self.assertEqual(output.count("modules/Twice.h: not laid out"), 1, output)
                self.assertNotIn("modules/Kept.cpp", output, why)
                self.assertIn("2 C and C++ files, 1 of them off the tree's layout", output)


if __name__ == "__main__":
    unittest.main()
