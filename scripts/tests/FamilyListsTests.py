#!/usr/bin/env python3
"""The check that the family lists match the module table and that only they name their classes."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-family-lists")

MODULE_TABLE = """
std::vector<ModuleTableRow> buildTable()
{
    return {
        row(Effect, "@Gain", "Gain", "Utility", Common, 0.1f),
        row(Effect, "@Mono", "Mono", "Utility", Common, 0.1f),
        row(Oscillator, "@Sampler", "Sampler", "", Voice, 0.2f),
        q7("Chorus"),
    };
}
"""

EFFECT_FAMILY = """using EffectFamily = std::tuple<
    Member<GainEffect, "@Gain">,
    Member<MonoEffect, "@Mono">>;
"""

LIBRARY_EFFECTS = """using LibraryEffectList = std::tuple<
    Bridged<Chorus, "Chorus">,
    PatchOnly<Gain, "Gain">>;
"""

CREATORS = """void registerEffectCreators(PluginFactory& factory)
{
    attachFamily(factory, static_cast<EffectFamily*>(nullptr));
}
"""


class FamilyListsTest(unittest.TestCase):
    def check(self, **replaced):
        """Runs the check on a tree of the table, one family, the library's list and the creators."""
        files = {"engine/modules/registry/ModuleTable.cpp": MODULE_TABLE, "modules/effects/EffectFamily.h": EFFECT_FAMILY,
                 "dsplib/effects/registry/LibraryEffectList.h": LIBRARY_EFFECTS,
                 "modules/effects/EffectCreators.cpp": CREATORS}
        files.update({path.replace("__", "/").replace("_dot_", "."): text for path, text in replaced.items()})
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as out:
                    out.write(text)
            result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_ListsThatMatchTheTablePass(self):
        code, output = self.check()
        self.assertEqual(code, 0, output)
        self.assertIn("3 members", output, "the patch-only library effect has no row and is no member")

    def test_EveryFaultIsNamed(self):
        cases = [
            ({"modules__effects__EffectFamily_dot_h": EFFECT_FAMILY.replace('"@Mono"', '"@Gain"')},
             "@Gain is listed again", "an identifier listed twice"),
            ({"modules__effects__EffectFamily_dot_h": EFFECT_FAMILY.replace('"@Mono"', '"@Stereo"')},
             "@Stereo has no row", "a listed identifier without a row"),
            ({"modules__effects__EffectCreators_dot_cpp": CREATORS.replace(
                "attachFamily(factory, static_cast<EffectFamily*>(nullptr));",
                'factory.attachCreator("@Mono", &createModule<MonoEffect, ZntEffect>);')},
             "names MonoEffect", "a creators file naming a member's class"),
            ({"modules__effects__EffectCreators_dot_cpp": CREATORS.replace(
                "attachFamily(factory, static_cast<EffectFamily*>(nullptr));", 'factory.attachCreator("@Mono", make);')},
             'attachCreator("@Mono") by hand', "a creator attached by hand"),
            ({"modules__effects__tests__EffectConformanceTests_dot_cpp":
              "using EffectModules = ::testing::Types<GainEffect, MonoEffect>;\n"},
             "names GainEffect", "a conformance suite with a type list of its own"),
            ({"dsplib__effects__tests__EffectConformanceTests_dot_cpp":
              "using Effects = ::testing::Types<Fenn::Q7M::Chorus, Fenn::Q7M::FourBandEQ>;\n"},
             "names Chorus", "the library's suite with a type list of its own"),
            ({"bridge__BridgedEffects_dot_h": "using BuiltBridgedEffects = std::tuple<Bridged<Fenn::Q7M::Chorus, X>>;\n"},
             "names Chorus", "a second list of the bridged effects"),
        ]
        for files, named, why in cases:
            with self.subTest(why):
                code, output = self.check(**files)
                self.assertEqual(code, 1, why)
                self.assertIn(named, output, why)

    def test_TestsAndCommentsMayNameAClass(self):
        code, output = self.check(modules__effects__tests__GainEffectTests_dot_cpp="GainEffect gain; // GainEffect\n",
                                  modules__effects__EffectCreators_dot_cpp="// GainEffect and the others\n" + CREATORS)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
