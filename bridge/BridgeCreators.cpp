#include "bridge/BridgeCreators.h"

#include "bridge/ZntQ7Effect.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"

#include <cassert>
#include <string>

namespace Znt {

namespace {

// One bridged effect: its library class name (the row is "@Q7" + name), the creator
// of its module and the member's descriptor hook.
struct Member
{
    const char* className;
    Tamber::ModuleCreator<ZntEffect> create;
    void (*describe)(const ZntPluginInfo& info) noexcept;
};

template <class X>
constexpr Member bridged(const char* className)
{
    return {className, &ZntQ7Effect<X>::create, &ZntQ7Effect<X>::setDescriptor};
}

// The bridged effects whose library class exists, one line each. A library class
// that lands turns its row on with its line here and built(...) around its row of
// the module table.
const Member members[] = {
    bridged<Fenn::Q7M::Chorus>("Chorus"),
    bridged<Fenn::Q7M::Compressor>("Compressor"),
    bridged<Fenn::Q7M::Delay>("Delay"),
    bridged<Fenn::Q7M::ParametricEQ>("ParametricEQ"),
};

} // namespace

void registerBridgeCreators(PluginFactory& factory)
{
    for (const Member& member : members)
    {
        const std::string id = std::string("@Q7") + member.className;
        const ZntPluginInfo* info = findModuleInfo(id);
        assert(info != nullptr && "every bridged class has its row in the module table");
        if (info == nullptr)
            continue;
        member.describe(*info);
        factory.attachCreator(id, member.create);
    }
}

} // namespace Znt
