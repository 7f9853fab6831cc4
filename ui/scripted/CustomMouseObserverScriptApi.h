#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "MouseObserver", which scripts make and forget themselves. */
bool registerMouseObserverScriptClass(duk_context* ctx);

} // namespace Tamber
