#!/usr/bin/env python3
"""The benchmark tables of scripts/bench, written from small benchmark outputs."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench-table")


def aggregate(name, statistic, **fields):
    run = {"name": f"{name}_{statistic}", "run_name": name, "run_type": "aggregate", "aggregate_name": statistic,
           "real_time": 1.0, "cpu_time": 1.0, "time_unit": "ns"}
    run.update(fields)
    return run


class BenchTableTest(unittest.TestCase):
    def table(self, product, modules, instruments=None, keep=None, date="today", extra=(), headline=None):
        """The tables of the runs; keep: the text of a Markdown file whose figures stay; extra: more options;
        headline: a list that receives the text the headline file got."""
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            outputs = [("product.json", product), ("modules.json", modules)]
            if instruments is not None:
                outputs.append(("instruments.json", instruments))
            for name, runs in outputs:
                path = os.path.join(folder, name)
                with open(path, "w", encoding="utf-8") as out:
                    json.dump({"context": {"num_cpus": 8, "mhz_per_cpu": 2250, "date": date}, "benchmarks": runs}, out)
                paths.append(path)
            options = []
            if keep is not None:
                options = ["--keep", os.path.join(folder, "README.md")]
                with open(options[1], "w", encoding="utf-8") as out:
                    out.write(keep)
            if headline is not None:
                options += ["--headline", os.path.join(folder, "headline.md")]
            result = subprocess.run([sys.executable, SCRIPT, "--arch", "x86-64-v2", *extra, *options, *paths],
                                    capture_output=True, text=True, check=True)
            if headline is not None:
                with open(os.path.join(folder, "headline.md"), encoding="utf-8") as written:
                    headline.append(written.read())
            return result.stdout

    def test_EveryModuleStandsBesideItsReferenceWithTheRatioOfTheMedians(self):
        output = self.table([], [
            aggregate("Juce/dsp::Chorus/44100", "median", per_sample=40e-9, label="1 Hz, half mix"),
            aggregate("Juce/dsp::Phaser/44100", "median", per_sample=30e-9, label="six stages"),
            aggregate("Juce/dsp::Chorus/44100", "mean", per_sample=99e-9),
            aggregate("Module/@Q7Chorus/dsp::Chorus", "median", per_sample=10e-9),
            aggregate("Module/@ParallelChain/-", "median", per_sample=2e-9),
            aggregate("Juce/dsp::WaveShaper/44100", "median", per_sample=4e-9, label="4x / (4|x| + 1)"),
            aggregate("Module/@DriveShaper/dsp::WaveShaper", "median", per_sample=4e-9),
        ])
        self.assertIn("| @Q7Chorus | 10.0 | dsp::Chorus | 40.0 | 0.25 |", output, "the medians, not the means")
        self.assertIn("| @ParallelChain | 2.0 | - | - | - |", output, "a module without a reference is still listed")
        self.assertIn("3 modules; geometric mean of the 2 ratios: 0.50.", output)
        self.assertIn("-march=x86-64-v2", output, "the machine line names the build")
        self.assertIn("| dsp::Chorus | 1 Hz, half mix |", output, "the legend says how a reference is set up")
        self.assertNotIn("| dsp::Phaser |", output, "a reference no module stands beside is left out")
        self.assertIn("| dsp::WaveShaper | 4x / (4\\|x\\| + 1) |", output, "a bar in a setting does not split its cell")

    def test_TheProductsRealTimeFactorsAndTimesAreListed(self):
        output = self.table([
            aggregate("Product/Play/Demo Chain/real_time", "median", realtime_factor=0.02),
            aggregate("Product/State/save/real_time", "median", real_time=45.0, time_unit="us", bytes=2400),
            aggregate("Product/StartUp/real_time", "median", real_time=120.0, time_unit="ms"),
        ], [])
        self.assertIn('| preset "Demo Chain" | 0.0200 | 50 |', output)
        self.assertIn('| the state of "Demo Chain" with moved parameters, saved (2400 bytes) | 45 µs |', output)
        self.assertIn("| a new instance to its first processed block | 120.0 ms |", output)

    def test_EveryInstrumentStandsBesideTheReferenceVoiceOfItsVoiceAndOscillatorCounts(self):
        output = self.table([], [], [
            aggregate("ReferenceVoice/Juce/8/1", "median", per_voice_sample=32e-9),
            aggregate("ReferenceVoice/Juce/8/3", "median", per_voice_sample=64e-9),
            aggregate("ReferenceVoice/Juce/1/1", "median", per_voice_sample=40e-9),
            aggregate("ReferenceVoice/Juce/1/2", "median", per_voice_sample=60e-9),
            aggregate("LibraryInstrument/J106_8Voices", "median", per_voice_sample=96e-9, voices=8, oscillators=1,
                      label="J106"),
            aggregate("LibraryInstrument/FMSynth", "median", per_voice_sample=96e-9, voices=8, oscillators=3,
                      label="FMSynth"),
            aggregate("LibraryInstrument/Sh101LfoTriggerLoFi", "median", per_voice_sample=120e-9, voices=1,
                      oscillators=2, label="SH101"),
            aggregate("DrumSynthHits/LiveKick", "median", per_voice_sample=20e-9, voices=1, oscillators=1,
                      label="DrumSynth"),
            aggregate("LibraryInstrument/TestSynth", "median", per_voice_sample=3.2e-9, voices=8, oscillators=1,
                      label="TestSynth"),
            aggregate("LibraryInstrument/GranularSynth127Grains", "median", per_voice_sample=9e-9, voices=4,
                      oscillators=127, label="GranularSynth"),
        ])
        self.assertIn("| J106 | 8Voices | 8 | 1 | 96.0 | 32.0 | 3.00 |", output, "eight voices beside eight")
        self.assertIn("| FMSynth | defaults | 8 | 3 | 96.0 | 64.0 | 1.50 |", output, "three oscillators beside three")
        self.assertIn("| SH101 | LfoTriggerLoFi | 1 | 2 | 120.0 | 60.0 | 2.00 |", output, "the type's prefix in any case")
        self.assertIn("| DrumSynth | LiveKick | 1 | 1 | 20.0 | 40.0 | 0.50 |", output, "one voice beside one")
        self.assertIn("| TestSynth | defaults | 8 | 1 | 3.2 | 32.0 | 0.10 |", output, "a row named after its type alone")
        self.assertIn("| GranularSynth | 127Grains | 4 | 127 | 9.0 | - | - |", output,
                      "a count no reference voice ran has no ratio")

    def test_AnInstrumentRowStandsBesideTheReferenceVoiceItsNameEndsIn(self):
        output = self.table([], [], [
            aggregate("ReferenceVoice/Juce/8/2", "median", per_voice_sample=30e-9, label="at the stream rate"),
            aggregate("ReferenceVoice/Juce voice x4/8/2", "median", per_voice_sample=120e-9, label="all at 4x"),
            aggregate("ReferenceVoice/Juce voice x2/8/2", "median", per_voice_sample=60e-9, label="all at 2x"),
            aggregate("LibraryInstrument/OBSynthUnison8x4/Juce voice x4", "median", per_voice_sample=240e-9,
                      voices=32, oscillators=2, label="OBSynth"),
            aggregate("LibraryInstrument/OBSynthUnison8", "median", per_voice_sample=60e-9, voices=32,
                      oscillators=2, label="OBSynth"),
        ])
        self.assertIn("| OBSynth | Unison8x4 | 32 | 2 | 240.0 | 120.0 | 2.00 | Juce voice x4 |", output)
        self.assertIn("| OBSynth | Unison8 | 32 | 2 | 60.0 | 30.0 | 2.00 | Juce |", output, "the plain one unnamed")
        self.assertIn("| Juce voice x4 | all at 4x |", output, "the legend says what the reference computes")
        self.assertNotIn("| Juce voice x2 |", output, "a reference no row stands beside is left out")
        again = self.table([], [], [], keep="<!-- figures -->\n" + output + "<!-- /figures -->")
        self.assertEqual(again, output, "kept rows keep their reference and its legend")

    def test_AKeptFileKeepsTheRowsNotMeasuredAndTakesTheMeasuredOnes(self):
        old = self.table([
            aggregate("Product/Play/Amp/real_time", "median", realtime_factor=0.01),
            aggregate("Product/Play/Dirt/real_time", "median", realtime_factor=0.02),
            aggregate("Product/StartUp/real_time", "median", real_time=120.0, time_unit="ms"),
        ], [
            aggregate("Juce/dsp::Gain/44100", "median", per_sample=4e-9, label="a glide"),
            aggregate("Module/@Gain/dsp::Gain", "median", per_sample=2e-9),
            aggregate("Module/@Pan/dsp::Gain", "median", per_sample=8e-9),
        ], [
            aggregate("ReferenceVoice/Juce/8/3", "median", per_voice_sample=32e-9),
            aggregate("LibraryInstrument/FMSynth", "median", per_voice_sample=64e-9, voices=8, oscillators=3,
                      label="FMSynth"),
        ], date="first")
        readme = "# Title\n\n<!-- figures -->\n" + old + "<!-- /figures -->\n"
        output = self.table([aggregate("Product/Play/Duck/real_time", "median", realtime_factor=0.04)], [
            aggregate("Juce/dsp::Gain/44100", "median", per_sample=4e-9, label="a glide"),
            aggregate("Module/@Pan/dsp::Gain", "median", per_sample=1e-9),
            aggregate("Module/@ENVFL/-", "median", per_sample=3e-9),
        ], [], keep=readme, date="second")
        self.assertIn('| preset "Amp" | 0.0100 | 100 |\n| preset "Dirt" | 0.0200 | 50 |\n| preset "Duck" | 0.0400 | 25 |',
                      output, "a new preset among the kept ones, in name order")
        self.assertIn("| a new instance to its first processed block | 120.0 ms |", output)
        self.assertIn("| @ENVFL | 3.0 | - | - | - |\n| @Gain | 2.0 | dsp::Gain | 4.0 | 0.50 |\n"
                      "| @Pan | 1.0 | dsp::Gain | 4.0 | 0.25 |", output, "a measured row replaces its kept one")
        self.assertEqual(output.count("| @Pan |"), 1)
        self.assertIn("3 modules; geometric mean of the 2 ratios: 0.35.", output, "the mean over every row")
        self.assertIn("| dsp::Gain | a glide |", output)
        self.assertIn("| FMSynth | defaults | 8 | 3 | 64.0 | 32.0 | 2.00 |", output, "a table not measured stays whole")
        first_line = output.splitlines()[0]
        self.assertIn("first", first_line, "the machine line of the kept figures")
        self.assertIn('later run (second): preset "Duck", @Pan, @ENVFL.', first_line, "and the rows measured later")
        again = self.table([], [], [], keep="<!-- figures -->\n" + output + "<!-- /figures -->")
        self.assertEqual(again, output, "a run that measured nothing changes nothing")

    def test_TheHeadlineSummarisesOnlyTheRowsThisRunMeasured(self):
        kept_rows = self.table([], [
            aggregate("Juce/dsp::Gain/44100", "median", per_sample=1e-9),
            aggregate("Module/@Old/dsp::Gain", "median", per_sample=9e-9),
        ], date="first")
        keep = "<!-- figures -->\n" + kept_rows + "<!-- /figures -->\n"
        headline = []
        output = self.table([
            aggregate("Product/Play/Demo Chain/real_time", "median", realtime_factor=0.004),
            aggregate("Product/Play/Init/real_time", "median", realtime_factor=0.0002),
            aggregate("Product/Demo Chain/still/real_time", "median", realtime_factor=0.003),
            aggregate("Product/Demo Chain/playing/real_time", "median", realtime_factor=0.005),
        ], [
            aggregate("Juce/dsp::Gain/44100", "median", per_sample=4e-9),
            aggregate("Module/@Gain/dsp::Gain", "median", per_sample=1e-9),
            aggregate("Module/@Pan/dsp::Gain", "median", per_sample=2e-9),
            aggregate("Module/@Wide/dsp::Gain", "median", per_sample=8e-9),
            aggregate("Module/@ENVFL/-", "median", per_sample=3e-9),
        ], [
            aggregate("ReferenceVoice/Juce/8/1", "median", per_voice_sample=10e-9),
            aggregate("LibraryInstrument/FMSynth", "median", per_voice_sample=30e-9, voices=8, oscillators=1,
                      label="FMSynth"),
            aggregate("LibraryInstrument/J106_8Voices", "median", per_voice_sample=5e-9, voices=8, oscillators=1,
                      label="J106"),
        ], keep=keep, date="second", headline=headline,
            extra=["--commit", "abc1234", "--load-before", "7.43", "--load-after", "9.10"])
        self.assertIn("| @Old | 9.0 | dsp::Gain | 1.0 | 9.00 |", output, "the figures keep the row not measured")
        text = headline[0]
        self.assertIn("second", text.splitlines()[0], "the headline's machine line is this run's")
        self.assertIn("the tree at commit abc1234", text.splitlines()[0])
        self.assertIn("the load average (over a minute) 7.43 before the runs and 9.10 after", text.splitlines()[0])
        self.assertIn("the tree at commit abc1234", output.splitlines()[0], "the figures name the commit too")
        self.assertIn("| modules beside their nearest JUCE processor, ours / JUCE | geometric mean 0.63, median 0.50, "
                      "1 of 3 above 1.00, the worst @Wide at 2.00 |", text, "a kept row is not of this run")
        self.assertIn("| library instruments beside JUCE's reference voice, ours / JUCE | geometric mean 1.22, "
                      "median 1.75, 1 of 2 above 1.00, the worst FMSynth defaults at 3.00 |", text)
        self.assertIn('| preset "Demo Chain" through the bundle, real-time factor | 0.0040 (250 times real time); '
                      'still 0.0030 (333 times real time); playing 0.0050 (200 times real time) |', text)
        self.assertNotIn("Init", text, "the other presets stay in the figures")

    def test_AProgramThatAFilterLeftWithoutABenchmarkAddsNoRow(self):
        with tempfile.TemporaryDirectory() as folder:
            empty = os.path.join(folder, "empty.json")
            open(empty, "w", encoding="utf-8").close()
            result = subprocess.run([sys.executable, SCRIPT, empty, os.path.join(folder, "absent.json"), empty],
                                    capture_output=True, text=True, check=True)
        self.assertIn("| module | ns per frame |", result.stdout)
        self.assertNotIn("## The library's instruments", result.stdout, "no instrument table without instruments")


if __name__ == "__main__":
    unittest.main()
