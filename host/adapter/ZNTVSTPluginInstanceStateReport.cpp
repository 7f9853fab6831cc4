// The hosting instance's answer to what became of the last state: the report object a
// VST3 host reaches through the component's queryInterface, asking the engine with the
// vendor request "zntl".

#include "host/adapter/IStateReport.h"
#include "host/adapter/ZNTVSTPluginInstance.h"
#include "platform/vst2/VendorRequests.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace juce {

namespace {

class StateReport final : public IStateReport
{
public:
    explicit StateReport(std::shared_ptr<ZNTVSTPluginInstance::ReportLink> owner) : link(std::move(owner)) {}

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, IStateReport_iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown_iid))
        {
            addRef();
            *obj = static_cast<IStateReport*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const Steinberg::uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    Steinberg::int32 PLUGIN_API getLeftOut(char* text, Steinberg::int32 capacity) override
    {
        Platform::VendorRequests::LeftOutRequest request;
        request.text = capacity > 0 ? text : nullptr;
        request.capacity = capacity > 0 ? capacity : 0;
        return ask(request) ? request.length : -1;
    }

    Steinberg::int32 PLUGIN_API refusedLastState() override
    {
        Platform::VendorRequests::LeftOutRequest request;
        return ask(request) ? (request.refused != 0 ? 1 : 0) : -1;
    }

private:
    bool ask(Platform::VendorRequests::LeftOutRequest& request) const
    {
        using namespace Platform::VendorRequests;
        // Held for the question: the instance cannot go while its engine answers.
        const std::lock_guard held(link->mutex);
        return link->instance != nullptr &&
               link->instance->dispatch(effVendorSpecific, requestCode, leftOutSelector, &request, 0.0f) ==
                   answerCode &&
               request.length >= 0;
    }

    const std::shared_ptr<ZNTVSTPluginInstance::ReportLink> link;
    std::atomic<Steinberg::uint32> references{1};
};

} // namespace

int32_t ZNTVSTPluginInstance::queryIAudioProcessor(const Steinberg::TUID iid, void** obj)
{
    if (!Steinberg::FUnknownPrivate::iidEqual(iid, IStateReport_iid))
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    *obj = static_cast<IStateReport*>(new StateReport(reportLink));
    return Steinberg::kResultOk;
}

} // namespace juce
