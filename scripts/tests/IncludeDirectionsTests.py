#!/usr/bin/env python3
"""The include-direction check, run on small trees made for each case."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-include-directions")


class IncludeDirectionsTest(unittest.TestCase):
    def run_on(self, files):
        """Writes files (path -> text) into a fresh tree and runs the check on it."""
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as out:
                    out.write(text)
            result = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
            return result.returncode, result.stdout

    def test_IncludesAlongTheDirectionPass(self):
        code, output = self.run_on({
            "platform/UiThread.h": "#pragma once\n",
            "framework/json/Json.h": '#include "platform/UiThread.h"\n',
            "engine/modules/base/Module.h": '#include "framework/json/Json.h"\n#include "Local.h"\n',
            "engine/modules/base/Local.h": "#pragma once\n",
            "engine/instrument/Instrument.h": '#include "engine/modules/base/Module.h"\n',
            "modules/filters/Filter.h": '#include "engine/modules/base/Module.h"\n',
            "engine/modules/tests/ModuleTests.cpp":
                '#include "tests/support/AllocationCounter.h"\n#include "engine/modules/testing/Kit.h"\n',
            "tools/pack/Main.cpp": '#include "engine/instrument/Instrument.h"\n',
        })
        self.assertEqual(code, 0, output)

    def test_AnUpwardIncludeFails(self):
        cases = [
            ("engine/modules/base/Module.h", "engine/instrument/ZntInstrument.h", "a module reaching the instrument"),
            ("framework/json/Json.h", "engine/project/Project.h", "the framework reaching the project"),
            ("engine/modules/base/Module.h", "engine/modules/chains/Chain.h", "the module base reaching a family"),
            ("modules/filters/Filter.h", "engine/instrument/ZntLayer.h", "a family reaching the instrument"),
            ("dsplib/core/Dsp.h", "engine/project/Project.h", "the DSP library reaching the engine"),
            ("modules/sampler/Sample.h", "engine/modules/base/Module.h", "the sample data reaching the modules"),
            ("engine/modules/tests/ModuleTests.cpp", "engine/instrument/Instrument.h", "a test of a low library"),
        ]
        for path, included, why in cases:
            with self.subTest(why):
                code, output = self.run_on({path: f'#include "{included}"\n'})
                self.assertEqual(code, 1, why)
                self.assertIn(f"{path}:1:", output)

    def test_ProductCodeIncludingTestCodeFails(self):
        code, output = self.run_on({"engine/instrument/Instrument.h": '#include "engine/modules/testing/Kit.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("product code includes test code", output)

    def test_ATestKitWithItsOwnRowServesTheTestsOfWhatReachesItsLibrary(self):
        kit = {"ui/toolkit/tests/SkinFixture.h": '#include "ui/toolkit/menus/Menu.h"\n',
               "ui/toolkit/menus/Menu.h": "#pragma once\n"}
        cases = [
            ("ui/scripted/tests/ItemTests.cpp", 0, "a test of a library above the toolkit"),
            ("ui/scripted/Item.h", 1, "product code"),
            ("dsplib/core/tests/DspTests.cpp", 1, "a test of a library that does not reach the toolkit"),
        ]
        for path, expected, why in cases:
            with self.subTest(why):
                code, output = self.run_on({**kit, path: '#include "ui/toolkit/tests/SkinFixture.h"\n'})
                self.assertEqual(code, expected, output)

    def test_AFolderWithoutARowFails(self):
        code, output = self.run_on({"gadgets/Gadget.cpp": "int gadget;\n"})
        self.assertEqual(code, 1)
        self.assertIn("gadgets/Gadget.cpp", output)
        code, output = self.run_on({"engine/instrument/Instrument.h": '#include "gadgets/Gadget.h"\n'})
        self.assertEqual(code, 1, "an include of a folder without a row")


if __name__ == "__main__":
    unittest.main()
