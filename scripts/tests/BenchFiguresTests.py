#!/usr/bin/env python3
"""The check that every built module, demo preset and library instrument has a row in bench/FIGURES.md."""

import unittest

from fixture_tree import run_on_tree

MODULE_TABLE = """
std::vector<ModuleTableRow> buildTable()
{
    return {
        row(Oscillator, "@Sampler", "Sampler", "", Voice | WantsIdle, 0.2f),
        row(Oscillator, "@WTOSC", "Wavetable Osc", "", Voice, 0.35f),
        row(Effect, "@ENVFL", "Envelope Follower", "Analysis", Common, 0.1f),
        q7("Chorus"),
        q7("DattorroReverb", "Dattoro Reverb"),
        row(MidiPlayer, "@MidiLayerGroupFilter", "Group Filtering", "Filtering", DataOnly2, 0.1f),
    };
}
"""

# The lists that build rows: @Sampler and @Q7DattorroReverb are in none, and a
# patch-only library effect has no row.
FAMILY_LISTS = {
    "modules/oscillators/OscillatorFamily.h": 'using OscillatorFamily = std::tuple<\n    Member<Osc::WavetableOsc>>;\n',
    "modules/oscillators/WavetableOsc.h": 'class WavetableOsc : public ModuleRow<WavetableOsc, OscillatorModule, "@WTOSC">\n{\n};\n',
    "modules/effects/EffectFamily.h": 'using EffectFamily = std::tuple<\n    Member<EnvelopeFollowerEffect>>;\n',
    "modules/effects/analysis/EnvelopeFollowerEffect.h":
        'class EnvelopeFollowerEffect : public ModuleKit<EnvelopeFollowerEffect, ZntEffect, "@ENVFL">\n{\n};\n',
    "modules/modulators/ModulatorFamily.h": 'using ModulatorFamily = std::tuple<\n    Member<MidiLayerGroupFilter>>;\n',
    "modules/modulators/MidiLayerGroupFilter.h":
        'class MidiLayerGroupFilter : public ModuleKit<MidiLayerGroupFilter, ZntMidiPlayer, "@MidiLayerGroupFilter">\n'
        '{\n};\n',
    "dsplib/effects/registry/LibraryEffectList.h":
        'using LibraryEffectList = std::tuple<\n    Bridged<Chorus, "Chorus">,\n    PatchOnly<Gain, "Gain">>;\n',
}

INSTRUMENTS = """
void registerLibraryInstruments(Q7Registry& registry)
{
    registry.registerDSP("FM6", &Q7Registry::create<FM6::FM6>, Q7Registry::Instrument);
    registry.registerDSP("Harmonizer", &Q7Registry::create<Harmonizer>, Q7Registry::MidiEffect);
}
"""

FIGURES = """<!-- figures -->
| what | real-time factor | times real time |
|---|---|---|
| preset "Init" | 0.0005 | 2004 |
| preset "Duck And Listen" | 0.0010 | 1000 |

| module | ns per frame | nearest JUCE processor | ns per frame | ours / JUCE |
|---|---|---|---|---|
| @WTOSC | 8.5 | dsp::Oscillator | 8.2 | 1.03 |
| @ENVFL | 1.0 | - | - | - |
| @Q7Chorus | 9.0 | dsp::Chorus | 30.0 | 0.30 |
| @MidiLayerGroupFilter | 0.1 | - | - | - |

| instrument | played | voices | ns per voice and sample | reference voice | ours / JUCE |
|---|---|---|---|---|---|
| FM6 | defaults | 8 | 50.0 | 32.0 | 1.56 |
<!-- /figures -->
"""


class BenchFiguresTest(unittest.TestCase):
    def check(self, figures, presets=("Init", "Duck And Listen"), readme=""):
        """Runs the check on a tree of the module table, the instruments, the presets and the figures file
        (none when figures is None)."""
        files = {"engine/modules/registry/ModuleTable.cpp": MODULE_TABLE,
                 "dsplib/instruments/registry/LibraryInstruments.cpp": INSTRUMENTS, "README.md": readme}
        if figures is not None:
            files["bench/FIGURES.md"] = figures
        files.update(FAMILY_LISTS)
        files.update({f"data/demo/presets/{name}.zntp": "{}" for name in presets})
        return run_on_tree("check-bench-figures", files)

    def test_FiguresWithEveryRowPass(self):
        code, output = self.check(FIGURES)
        self.assertEqual(code, 0, output)
        self.assertIn("4 built modules", output, "rows no family lists are not built")

    def test_EveryMissingRowIsNamed(self):
        cases = [
            ("| @ENVFL | 1.0 | - | - | - |\n", "the built module @ENVFL", "a module of the table's own"),
            ("| @Q7Chorus | 9.0 | dsp::Chorus | 30.0 | 0.30 |\n", "the built module @Q7Chorus", "a bridged module"),
            ("| @MidiLayerGroupFilter | 0.1 | - | - | - |\n", "the built module @MidiLayerGroupFilter", "a MIDI player"),
            ('| preset "Duck And Listen" | 0.0010 | 1000 |\n', 'the demo preset "Duck And Listen"', "a preset"),
            ("| FM6 | defaults | 8 | 50.0 | 32.0 | 1.56 |\n", "the library instrument FM6", "an instrument"),
        ]
        for row, named, why in cases:
            with self.subTest(why):
                code, output = self.check(FIGURES.replace(row, ""))
                self.assertEqual(code, 1, why)
                self.assertIn(f"no row for {named} ", output, why)
                self.assertIn("1 rows missing", output, why)

    def test_ANewPresetAndRowsOutsideTheFiguresFail(self):
        code, output = self.check(FIGURES, presets=("Init", "Duck And Listen", "Plates"))
        self.assertEqual(code, 1)
        self.assertIn('the demo preset "Plates"', output)
        outside = FIGURES.replace("<!-- figures -->\n", "").replace("<!-- /figures -->\n", "")
        code, output = self.check("<!-- figures -->\n<!-- /figures -->\n" + outside)
        self.assertEqual(code, 1, "rows outside the markers are not the figures")
        self.assertIn("7 rows missing", output)

    def test_AFiguresFileWithoutFiguresMarkersFails(self):
        code, output = self.check("# Performance\n")
        self.assertEqual(code, 1)
        self.assertIn("no figures markers", output)

    def test_TheFiguresAreReadFromTheirOwnFileNotTheReadme(self):
        code, output = self.check(None, readme=FIGURES)
        self.assertEqual(code, 1, "figures left in the README are not the figures")
        self.assertIn("bench/FIGURES.md: no such file", output)
        code, output = self.check(FIGURES, readme="# Vantor FX\n")
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
