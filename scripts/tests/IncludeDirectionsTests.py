#!/usr/bin/env python3
"""The include-direction check, run on small trees made for each case."""

import unittest

from fixture_tree import run_on_tree

# A small tree's libraries, declared as the real tree declares them: the edges the check
# allows are these links and nothing else.
LIBRARIES = {
    "platform/CMakeLists.txt": "vantor_add_library(vantor_platform GLOB DEPS Threads::Threads)\n",
    "platform/gui/CMakeLists.txt": "vantor_add_library(vantor_gui GLOB DEPS vantor_platform)\n",
    "framework/CMakeLists.txt": "vantor_add_library(vantor_framework GLOB DEPS vantor_platform ZLIB::ZLIB)\n",
    "engine/project/CMakeLists.txt": "vantor_add_library(vantor_project GLOB DEPS vantor_framework)\n",
    "engine/face/CMakeLists.txt": "vantor_add_library(vantor_face GLOB DEPS vantor_project)\n",
    "engine/modules/CMakeLists.txt":
        "# The module base; the test modules are a library of their own.\n"
        "vantor_add_library(vantor_modules GLOB\n  DEPS vantor_project)\n"
        "file(GLOB testkit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)\n"
        "add_library(vantor_modules_testkit STATIC ${testkit_sources})\n"
        "target_link_libraries(vantor_modules_testkit PUBLIC vantor_modules)\n"
        "vantor_add_tests(vantor_modules LIBS vantor_modules_testkit)\n",
    "modules/chains/CMakeLists.txt": "vantor_add_library(vantor_chains GLOB DEPS vantor_modules)\n",
    "modules/filters/CMakeLists.txt": "vantor_add_library(vantor_filters GLOB DEPS vantor_modules)\n",
    "modules/sampler/CMakeLists.txt": "vantor_add_library(vantor_sampler GLOB DEPS vantor_project)\n",
    "engine/instrument/CMakeLists.txt": "vantor_add_library(vantor_instrument GLOB DEPS vantor_modules)\n",
    "dsplib/core/CMakeLists.txt": "vantor_add_library(vantor_dsp_core GLOB)\n",
    "ui/toolkit/CMakeLists.txt": "vantor_add_library(vantor_toolkit GLOB DEPS vantor_face vantor_gui)\n",
    "ui/scripted/CMakeLists.txt": "vantor_add_library(vantor_scripted GLOB DEPS vantor_toolkit vantor_modules)\n",
    "shell/CMakeLists.txt":
        "vantor_add_library(vantor_shell GLOB DEPS vantor_instrument vantor_scripted vantor_sampler)\n",
    # A library whose sources are in a subfolder, named through a variable, and the plug-in
    # whose links are given apart.
    "host/CMakeLists.txt":
        "file(GLOB host_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/adapter/*.cpp)\n"
        "vantor_add_library(vantor_host SOURCES ${host_sources} DEPS vantor_platform)\n",
    "host/plugin/CMakeLists.txt":
        'vantor_add_library(vantor_product SOURCES ProductInstance.cpp DEPS vantor_host)\n'
        'juce_add_plugin(VantorFX PRODUCT_NAME "Vantor FX" FORMATS VST3)\n'
        "target_link_libraries(VantorFX PRIVATE vantor_product vantor_shell)\n",
}


class IncludeDirectionsTest(unittest.TestCase):
    def run_on(self, files, libraries=None):
        """Writes the libraries' CMake files and files (path -> text) into a fresh tree and runs the check on it."""
        return run_on_tree("check-include-directions", {**(LIBRARIES if libraries is None else libraries), **files})

    def test_IncludesAlongTheDirectionPass(self):
        code, output = self.run_on({
            "platform/UiThread.h": "#pragma once\n",
            "framework/json/Json.h": '#include "platform/UiThread.h"\n',
            "engine/modules/base/Module.h": '#include "framework/json/Json.h"\n#include "Local.h"\n',
            "engine/modules/base/Local.h": "#pragma once\n",
            "engine/instrument/Instrument.h": '#include "engine/modules/base/Module.h"\n',
            "modules/chains/Chain.h": '#include "engine/modules/base/Module.h"\n',
            "modules/filters/Filter.h": '#include "engine/modules/base/Module.h"\n',
            "engine/modules/tests/ModuleTests.cpp":
                '#include "tests/support/AllocationCounter.h"\n#include "engine/modules/testing/Kit.h"\n',
            "engine/modules/testing/Kit.h": '#include "engine/modules/base/Module.h"\n',
            "shell/Engine.h": '#include "engine/instrument/Instrument.h"\n#include "ui/scripted/Root.h"\n',
            "ui/scripted/Root.h": '#include "engine/modules/base/Module.h"\n',
            "host/adapter/Instance.h": '#include "platform/UiThread.h"\n',
            "host/plugin/ProductInstance.cpp": '#include "host/adapter/Instance.h"\n',
            "host/plugin/EngineEntry.cpp": '#include "shell/Engine.h"\n',
            "tools/pack/Main.cpp": '#include "engine/instrument/Instrument.h"\n',
        })
        self.assertEqual(code, 0, output)

    def test_AnUpwardIncludeFails(self):
        cases = [
            ("engine/modules/base/Module.h", "engine/instrument/ZntInstrument.h", "a module reaching the instrument"),
            ("framework/json/Json.h", "engine/project/Project.h", "the framework reaching the project"),
            ("engine/modules/base/Module.h", "modules/chains/Chain.h", "the module base reaching a family"),
            ("modules/filters/Filter.h", "engine/instrument/ZntLayer.h", "a family reaching the instrument"),
            ("dsplib/core/Dsp.h", "engine/project/Project.h", "the DSP library reaching the engine"),
            ("modules/sampler/Sample.h", "engine/modules/base/Module.h", "the sample data reaching the modules"),
            ("engine/modules/tests/ModuleTests.cpp", "engine/instrument/Instrument.h", "a test of a low library"),
            ("engine/instrument/Instrument.h", "shell/Engine.h", "the instrument reaching the shell"),
            ("ui/scripted/Root.h", "shell/Engine.h", "the editor reaching the shell"),
            ("host/adapter/Instance.h", "shell/Engine.h", "the hosting instance reaching what the plug-in links"),
        ]
        for path, included, why in cases:
            with self.subTest(why):
                code, output = self.run_on({path: f'#include "{included}"\n', included: "#pragma once\n"})
                self.assertEqual(code, 1, why)
                self.assertIn(f"{path}:1:", output)

    def test_AnIncludeWhoseLinkIsMissingFromCMakeFails(self):
        files = {"modules/filters/Filter.h": '#include "modules/sampler/Sample.h"\n',
                 "modules/sampler/Sample.h": "#pragma once\n"}
        code, output = self.run_on(files)
        self.assertEqual(code, 1, "a family reaching a library it does not link")
        self.assertIn("modules/filters does not link modules/sampler", output)
        cases = [
            ("vantor_add_library(vantor_filters GLOB DEPS vantor_modules vantor_sampler)\n", "in DEPS"),
            ("vantor_add_library(vantor_filters GLOB DEPS vantor_modules PRIVATE_DEPS vantor_sampler)\n",
             "in PRIVATE_DEPS"),
            ("vantor_add_library(vantor_filters GLOB DEPS vantor_modules)\n"
             "target_link_libraries(vantor_filters PRIVATE vantor_sampler)\n", "by target_link_libraries"),
        ]
        for cmake, why in cases:
            with self.subTest(why):
                libraries = {**LIBRARIES, "modules/filters/CMakeLists.txt": cmake}
                code, output = self.run_on(files, libraries)
                self.assertEqual(code, 0, output)
        # A link in a comment or to a target of another name is no link.
        for cmake in ("vantor_add_library(vantor_filters GLOB DEPS vantor_modules) # vantor_sampler\n",
                      "vantor_add_library(vantor_filters GLOB DEPS vantor_modules\n  # vantor_sampler\n)\n",
                      "vantor_add_library(vantor_filters GLOB DEPS vantor_modules vantor_sampler_tests)\n"):
            with self.subTest(cmake):
                code, output = self.run_on(files, {**LIBRARIES, "modules/filters/CMakeLists.txt": cmake})
                self.assertEqual(code, 1, output)

    def test_TheEngineIncludesNoModuleFamilyEvenWhenItLinksOne(self):
        files = {"modules/chains/Bus.h": "#pragma once\n"}
        linked = {**LIBRARIES, "engine/instrument/CMakeLists.txt":
                  "vantor_add_library(vantor_instrument GLOB DEPS vantor_modules vantor_chains)\n"}
        cases = [
            ({"engine/instrument/State.cpp": '#include "modules/chains/Bus.h"\n'}, linked,
             'engine/instrument/State.cpp:1: includes "modules/chains/Bus.h": engine/ lies below modules/',
             "product code of a library that links the family"),
            ({"engine/instrument/tests/StateTests.cpp": '#include "modules/chains/Bus.h"\n'}, LIBRARIES,
             "engine/ lies below modules/", "test code"),
            ({}, linked, "engine/instrument/CMakeLists.txt: links modules/chains: engine/ lies below modules/",
             "the link itself"),
        ]
        for sources, libraries, named, why in cases:
            with self.subTest(why):
                code, output = self.run_on({**files, **sources}, libraries)
                self.assertEqual(code, 1, why)
                self.assertIn(named, output, why)
        code, output = self.run_on({**files, "shell/Engine.cpp": '#include "modules/chains/Bus.h"\n'},
                                   {**LIBRARIES, "shell/CMakeLists.txt":
                                    "vantor_add_library(vantor_shell GLOB DEPS vantor_instrument vantor_chains)\n"})
        self.assertEqual(code, 0, "a floor above both may include the families")

    def test_ProductCodeIncludingTestCodeFails(self):
        code, output = self.run_on({"engine/instrument/Instrument.h": '#include "engine/modules/testing/Kit.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("product code includes test code", output)

    def test_ATestKitServesTheTestsOfWhatReachesItsLibrary(self):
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

    def test_APartOfALibraryKeepsToItsOwnRow(self):
        cases = [
            ("ui/toolkit/menus/Menu.h", "platform/gui/View.h", 0, "a part reaching what its row names"),
            ("ui/toolkit/menus/Menu.h", "ui/toolkit/skin/Skin.h", 1, "a part reaching its library's root"),
            ("ui/toolkit/text/TextBox.h", "ui/toolkit/skin/Skin.h", 0, "a part above its library's root"),
            ("ui/toolkit/skin/Skin.h", "ui/toolkit/text/TextBox.h", 1, "the root reaching a part above it"),
            ("ui/scripted/Item.h", "ui/toolkit/text/TextBox.h", 0, "a library above reaching the part"),
            ("ui/toolkit/tests/MenuTests.cpp", "ui/toolkit/text/TextBox.h", 0, "the library's own tests"),
        ]
        for path, included, expected, why in cases:
            with self.subTest(why):
                code, output = self.run_on({path: f'#include "{included}"\n', included: "#pragma once\n"})
                self.assertEqual(code, expected, output)

    def test_APartReachingBeyondItsLibrarysLinksFails(self):
        # The toolkit's scroll views read the project: without the toolkit's link to the
        # VST face (which links the project), their row names an edge CMake does not have.
        libraries = {**LIBRARIES, "ui/toolkit/CMakeLists.txt": "vantor_add_library(vantor_toolkit GLOB DEPS vantor_gui)\n"}
        code, output = self.run_on({"ui/toolkit/scrolling/ScrollView.h": "#pragma once\n"}, libraries)
        self.assertEqual(code, 1)
        self.assertIn("ui/toolkit/scrolling: its row in PARTS reaches engine/project", output)

    def test_AFolderWithoutALibraryFails(self):
        code, output = self.run_on({"gadgets/Gadget.cpp": "int gadget;\n"})
        self.assertEqual(code, 1)
        self.assertIn("gadgets/Gadget.cpp", output)
        code, output = self.run_on({"gadgets/CMakeLists.txt": "vantor_add_test(vantor_gadget_tests SOURCES G.cpp)\n",
                                    "gadgets/Gadget.cpp": "int gadget;\n"})
        self.assertEqual(code, 1, "a folder whose CMake file declares only tests")
        code, output = self.run_on({"engine/instrument/Instrument.h": '#include "gadgets/Gadget.h"\n'})
        self.assertEqual(code, 1, "an include of a folder without a library")


if __name__ == "__main__":
    unittest.main()
