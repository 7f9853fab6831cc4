#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "Waveform", its prototype chained to the item's. */
bool registerWaveformScriptClass(duk_context* ctx);

} // namespace Znt
