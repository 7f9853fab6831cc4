#!/usr/bin/env python3
"""The audio-entry-point check, run on small trees made for each case."""

import unittest

from fixture_tree import run_on_tree

# A module header as the tree writes them: entry points in a class and a nested voice,
# a pure virtual one, one over two lines, calls of entry points and a non-audio function.
MODULE = """#pragma once
#include "framework/voices/IGenerator.h"

class GainModule : public ZntPlugin
{
public:
    /** Renders the voices; render(...) in a comment is no declaration. */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    virtual bool processBlock(float** in, float** out, unsigned length) noexcept = 0;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept;
    void setGain(float value);

    class Voice : public ZntVoice
    {
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
        {
            other.process(inputs, outputs, frames, nullptr, offset);
            return ZntVoice::render(inputs, outputs, offset, frames);
        }
    };
};

template <class T>
bool Holder<T>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    return process(inputs, outputs, offset, frames) > 0;
}
"""


class AudioEntryPointsTest(unittest.TestCase):
    def check(self, files):
        """Writes files (path -> text) into a fresh tree and runs the check on it."""
        return run_on_tree("check-audio-entry-points", files)

    def test_DeclarationsWithNoexceptPass(self):
        code, output = self.check({"modules/gain/GainModule.h": MODULE})
        self.assertEqual(code, 0, output)
        self.assertIn("5 declarations of audio entry points, 0 without noexcept", output,
                      "calls, comments and other functions are no declarations")

    def test_EachDeclarationWithoutNoexceptIsNamed(self):
        cases = [
            ("void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;",
             "void renderReplacing(float** inputs, float** outputs, int offset, int frames) override;",
             "modules/gain/GainModule.h:8: GainModule::renderReplacing", "an override"),
            ("unsigned length) noexcept = 0;", "unsigned length) = 0;",
             "modules/gain/GainModule.h:9: GainModule::processBlock", "a pure virtual function"),
            ("std::int64_t offset) noexcept;", "std::int64_t offset);",
             "modules/gain/GainModule.h:10: GainModule::process", "a declaration over two lines"),
            ("int frames) noexcept override\n", "int frames) override\n",
             "modules/gain/GainModule.h:16: GainModule::Voice::render", "a nested class's inline function"),
            ("int frames) noexcept\n{", "int frames)\n{",
             "modules/gain/GainModule.h:25: Holder::render", "a definition out of its class"),
        ]
        for with_noexcept, without, named, why in cases:
            with self.subTest(why):
                self.assertIn(with_noexcept, MODULE, why)
                code, output = self.check({"modules/gain/GainModule.h": MODULE.replace(with_noexcept, without, 1)})
                self.assertEqual(code, 1, why)
                self.assertIn(f"{named} is an audio entry point declared without noexcept", output, why)
                self.assertIn("1 without noexcept", output, why)

    def test_TestCodeAndSourcesAreNotRead(self):
        lacking = MODULE.replace(") noexcept", ")")
        code, output = self.check({"modules/gain/tests/GainTestSupport.h": lacking,
                                   "engine/modules/testing/TestModules.h": lacking,
                                   "bench/GainBenchmark.h": lacking, "modules/gain/GainModule.cpp": lacking})
        self.assertEqual(code, 0, output)
        self.assertIn("0 declarations", output)


if __name__ == "__main__":
    unittest.main()
