// Feeds arbitrary "parameters.json" texts to the host-parameter definitions and then
// drives every parameter through the run-time operations (without modules): nothing
// may crash, recurse without end or read outside a list.
#include "engine/project/parameters/ParametersDefinition.h"
#include "platform/Alert.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class SilentAlerts : public Platform::AlertSink
{
public:
    int show(const Platform::AlertRequest&) override { return 0; }
};

class NoActions : public Znt::ParameterLinkActions
{
public:
    void reportToHost(int) override {}
    void requestHostDisplayRefresh() override {}
    void sendEditGesture(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static because the sink is registered by address and stays registered after this function
    // returns.
    static SilentAlerts alerts;
    Platform::setAlertSink(&alerts);
    Znt::ZntProject::ParametersDefinition definition;
    // The explicit length keeps zero bytes inside the text. Nothing stops here on a bad text: the
    // calls below run on whatever list init leaves.
    definition.init(std::string(reinterpret_cast<const char*>(data), size));
    // The cap bounds the work per input: of 100 parameters, indices 0 to 63 are driven. A count of
    // 0 skips the loop.
    const std::int32_t count = std::min<std::int32_t>(definition.getNumParameters(), 64);
    // Sized to the capped count, so with 100 parameters index 64 exists in the definition but not
    // in this list.
    std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
    definition.bindToInstrument(nullptr);
    NoActions actions;
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Both ends of the 0 to 1 range, two values between, and one below it.
        for (const float value : {0.0f, 0.3f, 0.7f, 1.0f, -1.0f})
        {
            definition.setParameterValue(nullptr, values, i, value);
            (void)definition.formatValue(nullptr, values, i, value);
            (void)definition.getDisplayText(i, value);
        }
        (void)definition.parseParameterValue(nullptr, i, "42");
        (void)definition.getDefaultValue(nullptr, i);
        (void)definition.getParameterType(nullptr, i);
        (void)definition.resolveParameterName(nullptr, i);
        definition.beginEdit(nullptr, i);
        definition.endEdit(nullptr, i);
        // Run inside the loop, so pending work is handled after each parameter, not once for the
        // whole list.
        definition.flushPendingTriggers();
        definition.processPendingLinkActions(actions);
    }
    definition.takeChangedParameters([](std::int32_t) {});
    definition.takeFiredTriggers([](std::int32_t) {});
    return 0;
}
