#!/usr/bin/env python3
"""The check that the family lists match the module table and that only they name their classes."""

import unittest

from fixture_tree import run_on_tree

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
    Member<GainEffect>,
    Member<MonoEffect>>;
"""

# The members' classes declare their identifiers where they derive from their rows.
GAIN_EFFECT = """class GainEffect : public ModuleKit<GainEffect, ZntEffect, "@Gain">
{
};
"""
MONO_EFFECT = """// "@Mono", one channel for both.
class MonoEffect final : public ModuleRow<MonoEffect, ZntVellumFilterOf<Kernel, 2>, "@Mono">
{
};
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
    def check(self, replaced=None):
        """Runs the check on a tree of the table, one family, the library's list and the creators,
        with the files of replaced (path -> text) added or put in their place."""
        files = {"engine/modules/registry/ModuleTable.cpp": MODULE_TABLE, "modules/effects/EffectFamily.h": EFFECT_FAMILY,
                 "dsplib/effects/registry/LibraryEffectList.h": LIBRARY_EFFECTS,
                 "modules/effects/EffectCreators.cpp": CREATORS, "modules/effects/level/GainEffect.h": GAIN_EFFECT,
                 "modules/effects/level/MonoEffect.h": MONO_EFFECT}
        return run_on_tree("check-family-lists", {**files, **(replaced or {})})

    def test_ListsThatMatchTheTablePass(self):
        code, output = self.check()
        self.assertEqual(code, 0, output)
        self.assertIn("3 members", output, "the patch-only library effect has no row and is no member")

    def test_EveryFaultIsNamed(self):
        cases = [
            ({"modules/effects/level/MonoEffect.h": MONO_EFFECT.replace('"@Mono"', '"@Gain"')},
             "@Gain is listed again", "an identifier listed twice"),
            ({"modules/effects/level/MonoEffect.h": MONO_EFFECT.replace('"@Mono"', '"@Stereo"')},
             "@Stereo has no row", "a listed identifier without a row"),
            ({"modules/effects/level/MonoEffect.h": "class MonoEffect : public GainEffect\n{\n};\n"},
             "MonoEffect declares no identifier", "a listed class that inherits another's row"),
            ({"modules/effects/level/StereoEffect.h": GAIN_EFFECT.replace("GainEffect", "MonoEffect")},
             "MonoEffect is declared with @Mono, @Gain", "a class name declared twice"),
            ({"modules/effects/EffectCreators.cpp": CREATORS.replace(
                "attachFamily(factory, static_cast<EffectFamily*>(nullptr));",
                'factory.attachCreator("@Mono", &createModule<MonoEffect, ZntEffect>);')},
             "names MonoEffect", "a creators file naming a member's class"),
            ({"modules/effects/EffectCreators.cpp": CREATORS.replace(
                "attachFamily(factory, static_cast<EffectFamily*>(nullptr));", 'factory.attachCreator("@Mono", make);')},
             'attachCreator("@Mono") by hand', "a creator attached by hand"),
            ({"modules/effects/tests/EffectConformanceTests.cpp":
              "using EffectModules = ::testing::Types<GainEffect, MonoEffect>;\n"},
             "names GainEffect", "a conformance suite with a type list of its own"),
            ({"dsplib/effects/tests/EffectConformanceTests.cpp":
              "using Effects = ::testing::Types<Fenn::Q7M::Chorus, Fenn::Q7M::FourBandEQ>;\n"},
             "names Chorus", "the library's suite with a type list of its own"),
            ({"bridge/BridgedEffects.h": "using BuiltBridgedEffects = std::tuple<Bridged<Fenn::Q7M::Chorus, X>>;\n"},
             "names Chorus", "a second list of the bridged effects"),
        ]
        for files, named, why in cases:
            with self.subTest(why):
                code, output = self.check(files)
                self.assertEqual(code, 1, why)
                self.assertIn(named, output, why)

    def test_TestsAndCommentsMayNameAClass(self):
        code, output = self.check({"modules/effects/tests/GainEffectTests.cpp": "GainEffect gain; // GainEffect\n",
                                   "modules/effects/EffectCreators.cpp": "// GainEffect and the others\n" + CREATORS})
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
