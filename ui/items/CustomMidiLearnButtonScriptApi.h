#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "MidiLearnButton", its prototype chained to the button's. */
bool registerMidiLearnButtonScriptClass(duk_context* ctx);

} // namespace Znt
