#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "MidiInputLed", its prototype chained to the button's. */
bool registerMidiInputLedScriptClass(duk_context* ctx);

} // namespace Znt
