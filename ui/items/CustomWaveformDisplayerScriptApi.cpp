/*
 * Publishes the scripted waveform display to Duktape as the class "Waveform". The entry point at
 * the bottom installs the constructor, chains the prototype to the panel item's, then runs three
 * helpers that add the data, geometry and deformer members. Each member is a small captureless
 * lambda that receives the native item and forwards to one of its methods, so no state lives here.
 * Results are joined with &&, so the first failed registration skips all later ones and the whole
 * call returns false; members already installed are not taken back.
 */
#include "ui/items/CustomWaveformDisplayerScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomWaveformDisplayer.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

namespace {

using Wave = CustomWaveformDisplayer;

bool registerDataMembers(duk_context* ctx)
{
    // Starts the chain without a guard; each later line tests ok first, so a new member has to
    // keep the "ok = ok &&" form or it would hide an earlier failure.
    bool ok = registerProperty<Wave>(
        ctx, "scroll", [](Wave& w) { return w.getScroll(); }, [](Wave& w, float v) { w.setScroll(v); });
    ok = ok && registerProperty<Wave>(
                   ctx, "zoom", [](Wave& w) { return w.getZoom(); }, [](Wave& w, float v) { w.setZoom(v); });
    // Reads through getValueScale and writes through setScalingFactor, so the two accessors differ
    // in name.
    ok = ok && registerProperty<Wave>(
                   ctx, "scalingFactor", [](Wave& w) { return w.getValueScale(); },
                   [](Wave& w, float v) { w.setScalingFactor(v); });
    ok = ok && registerProperty<Wave>(
                   ctx, "sampleSource", [](Wave& w) { return w.getSampleSource(); },
                   [](Wave& w, const std::string& name) { w.setSampleSource(name); });
    ok = ok && registerProperty<Wave>(
                   ctx, "currentWaveform", [](Wave& w) { return w.getCurrentWaveform(); },
                   [](Wave& w, int32_t index) { w.setCurrentWaveform(index); });
    // A null setter registers the property with a getter only. The count comes from the bound
    // source, not from getNumWaveforms, which counts the item's own rings.
    ok = ok && registerProperty<Wave>(
                   ctx, "numWaveforms", [](Wave& w) { return w.getSourceNumWaveforms(); }, nullptr);
    ok = ok && registerMethod<Wave>(ctx, "getWaveformName",
                                    [](Wave& w, int32_t index) { return w.getSourceWaveformName(index); });
    ok = ok && registerMethod<Wave>(ctx, "setSample", [](Wave& w, int32_t channel, int32_t index, float value) {
             w.setProviderSample(channel, index, value);
         });
    ok = ok && registerMethod<Wave>(ctx, "getSample", [](Wave& w, int32_t channel, int32_t index) {
             return w.getProviderSample(channel, index);
         });
    ok = ok && registerMethod<Wave>(ctx, "shiftSamples", [](Wave& w) { return w.shiftProviderSamples(); });
    ok = ok && registerProperty<Wave>(
                   ctx, "numSamples", [](Wave& w) { return w.getProviderNumSamples(); }, nullptr);
    return ok;
}

bool registerGeometryMembers(duk_context* ctx)
{
    // The item keeps both area bounds in 64 bits, but scripts exchange 32-bit values: a stored
    // 4294967296 would read back as 0.
    bool ok = registerProperty<Wave>(
        ctx, "activeAreaStart", [](Wave& w) { return w.getActiveAreaStart(); },
        [](Wave& w, uint32_t v) { w.setActiveAreaStart(v); });
    ok = ok && registerProperty<Wave>(
                   ctx, "activeAreaEnd", [](Wave& w) { return w.getActiveAreaEnd(); },
                   [](Wave& w, uint32_t v) { w.setActiveAreaEnd(v); });
    // The difference is truncated, not each edge: a canvas from 10.75 to 20.5 is 9.75 wide and
    // reads 9.
    ok = ok && registerProperty<Wave>(
                   ctx, "canvasWidth",
                   [](Wave& w) { return static_cast<int32_t>(w.getCurveRight() - w.getCurveLeft()); }, nullptr);
    ok = ok && registerProperty<Wave>(
                   ctx, "canvasHeight",
                   [](Wave& w) { return static_cast<int32_t>(w.getCurveBottom() - w.getCurveTop()); }, nullptr);
    // Truncated on its own, so canvasX plus canvasWidth can fall short of the right edge: with the
    // same canvas, 10 + 9 = 19.
    ok = ok && registerProperty<Wave>(
                   ctx, "canvasX", [](Wave& w) { return static_cast<int32_t>(w.getCurveLeft()); }, nullptr);
    ok = ok && registerProperty<Wave>(
                   ctx, "canvasY", [](Wave& w) { return static_cast<int32_t>(w.getCurveTop()); }, nullptr);
    ok = ok && registerMethod<Wave>(ctx, "toY", [](Wave& w, float value) { return w.toY(value); });
    ok = ok && registerMethod<Wave>(ctx, "fromY", [](Wave& w, int32_t y, bool clamp) { return w.fromY(y, clamp); });
    // Reads -1 until a script sets a position, which stands for no play head.
    ok = ok && registerProperty<Wave>(
                   ctx, "playHead", [](Wave& w) { return w.getPlayHead(); },
                   [](Wave& w, int32_t position) { w.setPlayHead(position); });
    return ok;
}

// These members forward to the source the item is bound to; deformStart, deformMove and deformEnd
// carry one gesture as x and y floats.
bool registerDeformerMembers(duk_context* ctx)
{
    bool ok = registerProperty<Wave>(
        ctx, "currentDeformer", [](Wave& w) { return w.getSourceCurrentDeformer(); },
        [](Wave& w, int32_t index) { w.setSourceCurrentDeformer(index); });
    ok = ok && registerProperty<Wave>(
                   ctx, "numDeformers", [](Wave& w) { return w.getSourceNumDeformers(); }, nullptr);
    ok = ok && registerMethod<Wave>(ctx, "getDeformerName",
                                    [](Wave& w, int32_t index) { return w.getSourceDeformerName(index); });
    ok = ok && registerMethod<Wave>(ctx, "deformStart", [](Wave& w, float x, float y) { w.sourceDeformStart(x, y); });
    ok = ok && registerMethod<Wave>(ctx, "deformMove", [](Wave& w, float x, float y) { w.sourceDeformMove(x, y); });
    ok = ok && registerMethod<Wave>(ctx, "deformEnd", [](Wave& w, float x, float y) { w.sourceDeformEnd(x, y); });
    return ok;
}

} // namespace

bool registerWaveformScriptClass(duk_context* ctx)
{
    // The lambda returns a raw new object, so ownership leaves this function with the pointer.
    bool ok = Platform::Script::registerConstructorWith<Wave>(
        ctx, "Waveform", [](const std::string& className) { return new Wave(className); });
    // The base comes first in the template arguments. Through this link a Waveform also answers to
    // the members of CustomPanelItem.
    ok = ok && Platform::Script::setBaseClass<Tamber::CustomPanelItem, Wave>(ctx);
    return ok && registerDataMembers(ctx) && registerGeometryMembers(ctx) && registerDeformerMembers(ctx);
}

} // namespace Znt
