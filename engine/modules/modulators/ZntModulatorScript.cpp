// The modulators' script class: outputs and the links of the modulator.

#include "engine/modules/modulators/ZntModulator.h"

#include "platform/script/Script.h"

#include <cstdint>
#include <string>

namespace Znt {

namespace {

// Link reads by index; an index outside the list gives the neutral answer, never a throw.
template <class Read, class Value>
Value readLink(const Tamber::ModulationLinksModel& links, std::int32_t index, Read read, Value fallback)
{
    // With three links, indices 0 to 2 pass, while 3 and -1 give the fallback. The sign is tested
    // before the cast, since -1 as an unsigned size would become a huge number.
    if (index < 0 || static_cast<std::size_t>(index) >= links.size())
        return fallback;
    // Value is deduced from the fallback alone and the reader's result converts to it, so the
    // fallback's type decides what the script receives. That is why callers spell out 0.0f,
    // std::int32_t{-1} or std::string().
    return read(links, static_cast<std::size_t>(index));
}

} // namespace

// Registration is a chain: once one step fails, the && skips all later ones, and nothing here
// takes back members already added. The lambdas may read the protected links because they are
// written inside a member function; moved to a free function they would need getLinks().
bool ZntModulator::registerScriptClass(duk_context* ctx)
{
    using namespace Platform::Script;
    using Links = Tamber::ModulationLinksModel;
    if (ctx == nullptr)
        return false;
    // This takes an output index, not a link index, so readLink does not apply. The call is
    // virtual, and a subclass's override answers.
    bool ok = registerMethod<ZntModulator>(
        ctx, "getModulatorOutput", [](ZntModulator& m, std::int32_t output) { return m.getModulatorOutput(output); });
    ok =
        ok && registerProperty<ZntModulator>(
                  ctx, "numLinks", [](ZntModulator& m) { return static_cast<std::int32_t>(m.getNumLinks()); }, nullptr);
    // Writers hand the index straight to the modulator's own methods; the range check in readLink
    // covers the reads only.
    ok = ok && registerMethod<ZntModulator>(
                   ctx, "enableLink", [](ZntModulator& m, std::int32_t index, bool on) { m.enableLink(index, on); });
    ok = ok && registerMethod<ZntModulator>(ctx, "isLinkEnabled", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index, [](const Links& l, std::size_t i) { return l.isLinkEnabled(i); }, false);
         });
    // A missing link reads as 0, which is also a possible amount, so a script has to compare its
    // index with numLinks to tell them apart.
    ok = ok && registerMethod<ZntModulator>(ctx, "getLinkAmount", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index, [](const Links& l, std::size_t i) { return l.getLinkAmount(i); }, 0.0f);
         });
    ok = ok && registerMethod<ZntModulator>(
                   ctx, "setLinkAmount",
                   [](ZntModulator& m, std::int32_t index, float amount) { m.setLinkAmount(index, amount); });
    // The fallback is -1 because 0 is a valid output index.
    ok = ok && registerMethod<ZntModulator>(ctx, "getLinkSource", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index,
                 [](const Links& l, std::size_t i) { return static_cast<std::int32_t>(l.getLinkSourceOutput(i)); },
                 std::int32_t{-1});
         });
    // This yields the link's uid, whereas createLink finds its target by module name.
    ok = ok && registerMethod<ZntModulator>(ctx, "getLinkTarget", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index, [](const Links& l, std::size_t i) { return l.getLinkUid(i); }, std::string());
         });
    ok = ok && registerMethod<ZntModulator>(ctx, "getLinkTargetParameter", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index,
                 [](const Links& l, std::size_t i) { return static_cast<std::int32_t>(l.getLinkTargetParameter(i)); },
                 std::int32_t{-1});
         });
    ok = ok && registerMethod<ZntModulator>(ctx, "getLinkMin", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index, [](const Links& l, std::size_t i) { return l.getLinkRangeMin(i); }, 0.0f);
         });
    ok = ok && registerMethod<ZntModulator>(ctx, "getLinkMax", [](ZntModulator& m, std::int32_t index) {
             return readLink(
                 m.links, index, [](const Links& l, std::size_t i) { return l.getLinkRangeMax(i); }, 0.0f);
         });
    ok = ok && registerMethod<ZntModulator>(ctx, "setLinkMin", [](ZntModulator& m, std::int32_t index, float value) {
             m.setLinkMin(index, value);
         });
    ok = ok && registerMethod<ZntModulator>(ctx, "setLinkMax", [](ZntModulator& m, std::int32_t index, float value) {
             m.setLinkMax(index, value);
         });
    ok = ok && registerMethod<ZntModulator>(ctx, "setLinkRange",
                                            [](ZntModulator& m, std::int32_t index, float minimum, float maximum) {
                                                m.setLinkRange(index, minimum, maximum);
                                            });
    // The order is output, target, parameter, unlike addModulationLink, which takes the output
    // last. The result is a link count or -1, not the new link's index.
    ok = ok && registerMethod<ZntModulator>(
                   ctx, "createLink",
                   [](ZntModulator& m, std::int32_t output, const std::string& target, std::int32_t parameter) {
                       return m.scriptCreateLink(output, target, parameter);
                   });
    // Removing a link moves the later ones down: after removing 0 of three, the former 1 is 0. A
    // script clearing several should go from the last to the first.
    ok = ok && registerMethod<ZntModulator>(ctx, "removeLink",
                                            [](ZntModulator& m, std::int32_t index) { m.scriptRemoveLink(index); });
    ok = ok && registerMethod<ZntModulator>(
                   ctx, "getOutputName", [](ZntModulator& m, std::int32_t output) { return m.getOutputName(output); });
    return ok;
}

} // namespace Znt
