#pragma once

// The script bridge over duktape: heaps (ScriptHeap.h), class and function
// bindings (ScriptBinding.h), value conversions (ScriptValues.h) and guarded entry
// points (ScriptCalls.h).
//
// Debian's duktape unwinds script errors with longjmp and aborts on fatal errors.
// Code that talks to duktape directly instead of through these helpers must do it
// inside Heap::run, keeping no object with a destructor alive across a duktape call.
#include "platform/script/ScriptBinding.h"
#include "platform/script/ScriptCalls.h"
#include "platform/script/ScriptClass.h"
#include "platform/script/ScriptHeap.h"
#include "platform/script/ScriptValues.h"
