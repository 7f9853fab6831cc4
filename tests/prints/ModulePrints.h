#pragma once

#include "tests/prints/PrintRender.h"

#include <functional>
#include <string>
#include <vector>

namespace Znt {
struct ModuleTableRow;
}

// The module prints: a fixed render of every module the table builds and of every
// library instrument, so that a change meant to keep the sound can be checked module by
// module (vantor-module-prints, and the sound check of the tests over the committed
// digests).
//
// Each module is made by identifier as a preset makes it, at its defaults, playing
// (global, else per voice with a note held), ticked every control block of 128 frames
// as the engine runs it, on fixed stereo noise in blocks of 512 frames at 44.1 kHz:
// 40 blocks at its defaults, then every parameter of its own moved by 0.2 (so that the
// glides run), then 40 blocks more. A MIDI player gets a chord every 43 blocks. What
// is kept is both channels of every frame and, for a modulator, its outputs after
// every control block. The engine's shared random generator and the library's noise
// source start from fixed seeds for each module, so that a render does not depend on
// the ones before it, nor on the run.
//
// The library's instruments are rendered the same way, each made by name in a patch
// with every voice it asks for granted: four notes held for 60 blocks of silence in,
// released, then 20 blocks more. Their prints are named "instrument_<type>".
//
// Threads: the caller's, one render at a time (the seeds are shared state).
namespace ModulePrints {

/** One print: the module's identifier (or "instrument_<type>") and its render. */
struct Print
{
    std::string id;
    std::function<PrintRender()> render;
};

/**
 * Every print: the modules the table builds, in its order, then the library's
 * instruments; registers the module families and the library instruments first.
 */
std::vector<Print> allPrints();

/** A module's render, empty when its row makes none. */
PrintRender renderModule(const Znt::ModuleTableRow& row);
/** An instrument's render, empty when its type makes none. */
PrintRender renderInstrument(const char* type);

/** An identifier as a file name: every character but letters, digits, '_' and '-' becomes '_'. */
std::string fileStem(const std::string& id);

/** Writes a file through a temporary one beside it and a rename; false with why in error. */
bool writeFile(const std::string& path, const std::string& bytes, std::string& error);

} // namespace ModulePrints
