#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/registry/ModuleId.h"
#include "engine/modules/registry/ModuleTable.h"

namespace Znt {

// A module class's row of the module table, found once by its id: the getPluginInfo
// that every module class of the families writes the same way. A module class
// derives from ModuleRow<Class, KindBase, "@Id"> instead of its kind base (ZntEffect,
// CurveEffect, ZntModulator ...), whose constructors it keeps; ModuleKit adds the
// other overrides most of them share. The id written here is the class's only one:
// its family's list reads it (Member<Class>).
template <class Module, class Base, ModuleId Id>
class ModuleRow : public Base
{
public:
    using Base::Base;

    /** The identifier of the class's row of the module table. */
    static constexpr const char* moduleId = Id.text;
    /** The class that declared moduleId: a class deriving from a module inherits an id that is not its own. */
    using IdentifiedModule = Module;

    const ZntPluginInfo& getPluginInfo() override
    {
        static const ZntPluginInfo& info = *findModuleInfo(Id.text);
        return info;
    }
};

} // namespace Znt
