#!/usr/bin/env python3
"""The raw-intrinsics check, run on small trees made for each case."""

import unittest

from fixture_tree import run_on_tree

WRAPPER = """#pragma once
#include <smmintrin.h>
struct Lanes { __m128 v = _mm_setzero_ps(); };
"""

# A kernel on the wrapper: the words of its operations only.
KERNEL = """#include "dspblocks/simd/VSimd.h"
// Picks the larger lane (the wrapper's largestLane).
float loudest(const float* x) { return largestLane(VSimd<float, 4>::load(x))[0]; }
"""

LISTED = "# why each file still has them\nmodules/old/OldKernel.cpp: not moved yet\n"


class RawIntrinsicsTest(unittest.TestCase):
    def check(self, files):
        """Writes files (path -> text) into a fresh tree and runs the check on it."""
        return run_on_tree("check-raw-intrinsics", files)

    def test_TheWrapperItselfAndKernelsWrittenOnItPass(self):
        code, output = self.check({"dspblocks/simd/Lanes.h": WRAPPER, "dsplib/effects/Loudest.cpp": KERNEL,
                                   "build/test/unity/Batch.cpp": WRAPPER})
        self.assertEqual(code, 0, output)
        self.assertIn("0 files with raw intrinsics outside dspblocks/simd/", output, "build trees are not read")

    def test_EachKindOfRawIntrinsicInAnUnlistedFileIsNamedWithItsLine(self):
        cases = [
            ("a = _mm_add_ps(a, b);", "_mm_add_ps", "an intrinsic call"),
            ("__m128i lanes;", "__m128i", "a register type"),
            ("#include <xmmintrin.h>", "<xmmintrin.h>", "an intrinsics header"),
            ("#  include \"immintrin.h\"", "<immintrin.h>", "an intrinsics header in quotes"),
            ("_MM_TRANSPOSE4_PS(a, b, c, d);", "_MM_TRANSPOSE4_PS", "a macro"),
            ("__builtin_ia32_pause();", "__builtin_ia32_pause", "a compiler builtin"),
            ("// the old form used _mm_blendv_ps here", "_mm_blendv_ps", "a comment"),
        ]
        for line, what, why in cases:
            with self.subTest(why):
                code, output = self.check({"dsplib/effects/tests/KernelTests.cpp": KERNEL + line + "\n"})
                self.assertEqual(code, 1, why)
                self.assertIn(f"dsplib/effects/tests/KernelTests.cpp:4: {what} is a raw intrinsic outside", output, why)
                self.assertIn("1 of them unlisted", output, why)

    def test_AListedFilePassesAndTheListCanOnlyShrink(self):
        old = "modules/old/OldKernel.cpp"
        code, output = self.check({"scripts/raw-intrinsics-allowed": LISTED, old: WRAPPER})
        self.assertEqual(code, 0, output)
        self.assertIn("1 listed, 0 of them without any", output)

        code, output = self.check({"scripts/raw-intrinsics-allowed": LISTED, old: KERNEL})
        self.assertEqual(code, 1, "a file moved onto the wrapper must leave the list")
        self.assertIn(f"{old} is on the list of files with raw intrinsics but has no raw intrinsic any more", output)

        code, output = self.check({"scripts/raw-intrinsics-allowed": LISTED})
        self.assertEqual(code, 1, "a file that is gone must leave the list")
        self.assertIn(f"{old} is on the list of files with raw intrinsics but is gone", output)

    def test_EveryListingNamesItsReasonOnceAndOutsideTheWrapper(self):
        cases = [
            ("modules/old/OldKernel.cpp\n", "modules/old/OldKernel.cpp is listed without a reason", "no reason"),
            (LISTED + "modules/old/OldKernel.cpp: again\n", "modules/old/OldKernel.cpp is listed twice", "twice"),
            (LISTED + "dspblocks/simd/Lanes.h: the wrapper\n", "dspblocks/simd/Lanes.h is inside dspblocks/simd/",
             "the wrapper's own file"),
        ]
        for listing, named, why in cases:
            with self.subTest(why):
                code, output = self.check({"scripts/raw-intrinsics-allowed": listing,
                                           "modules/old/OldKernel.cpp": WRAPPER, "dspblocks/simd/Lanes.h": WRAPPER})
                self.assertEqual(code, 1, why)
                self.assertIn(named, output, why)


if __name__ == "__main__":
    unittest.main()
