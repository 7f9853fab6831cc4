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
            ("a = _mm256_add_ps(a, b);", "_mm256_add_ps", "an AVX call"),
            ("a = _mm512_fmadd_ps(a, b, c);", "_mm512_fmadd_ps", "an AVX-512 call"),
            ("__m256d wide;", "__m256d", "an AVX register type"),
            ("__m512bh pairs;", "__m512bh", "an AVX-512 register type with a suffix"),
            ("__mmask16 keep = 0;", "__mmask16", "an AVX-512 mask type"),
            ("keep = _kand_mask16(keep, other);", "_kand_mask16", "an AVX-512 mask operation"),
            ("bits = _cvtmask16_u32(keep);", "_cvtmask16_u32", "a mask conversion"),
            ("_MM256_SHUFFLE(1, 0);", "_MM256_SHUFFLE", "an AVX macro"),
            ("_m_empty();", "_m_empty", "an MMX name"),
            ("typedef float __v8sf __attribute__((vector_size(32)));", "__v8sf", "a GCC vector type"),
            ("n = _tzcnt_u32(bits);", "_tzcnt_u32", "a bit-manipulation intrinsic"),
            ("x = _pdep_u64(a, b);", "_pdep_u64", "a bit-deposit intrinsic"),
            ("n = _popcnt32(bits);", "_popcnt32", "a scalar count"),
            ("t = __rdtsc();", "__rdtsc", "the time-stamp counter"),
            ("#include <cpuid.h>", "<cpuid.h>", "the processor's identification header"),
        ]
        for line, what, why in cases:
            with self.subTest(why):
                code, output = self.check({"dsplib/effects/tests/KernelTests.cpp": KERNEL + line + "\n"})
                self.assertEqual(code, 1, why)
                self.assertIn(f"dsplib/effects/tests/KernelTests.cpp:4: {what} is a raw intrinsic outside", output, why)
                self.assertIn("1 of them unlisted", output, why)

    def test_NamesThatOnlyLookLikeIntrinsicsPass(self):
        lines = ["int m_mode = 0;", "float _m = 1.0f;", "int popcount = std::popcount(3u);",
                 "auto mask16 = 0xffff;", "int __v = 2;", "int summary_mm = 0;"]
        code, output = self.check({"dsplib/effects/Names.cpp": "\n".join(lines) + "\n"})
        self.assertEqual(code, 0, output)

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
