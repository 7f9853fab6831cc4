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
    def table(self, product, modules):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for name, runs in (("product.json", product), ("modules.json", modules)):
                path = os.path.join(folder, name)
                with open(path, "w", encoding="utf-8") as out:
                    json.dump({"context": {"num_cpus": 8, "mhz_per_cpu": 2250, "date": "today"}, "benchmarks": runs}, out)
                paths.append(path)
            result = subprocess.run([sys.executable, SCRIPT, "--arch", "x86-64-v2", *paths], capture_output=True,
                                    text=True, check=True)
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


if __name__ == "__main__":
    unittest.main()
