#pragma once

#include "engine/modules/registry/PluginFactory.h"

#include <tuple>
#include <type_traits>

namespace Znt {

/**
 * One member of a module family: its class, whose identifier is the one it declares
 * through its row (ModuleRow<Class, KindBase, "@Id">, moduleId). A family keeps one
 * list of them (a std::tuple); its creators, its conformance suite and the
 * benchmark's rows are all read from that list. The list keeps one member a line,
 * out of the formatter's reach (clang-format off): scripts/check-family-lists reads
 * it so.
 */
template <class T>
struct Member
{
    static_assert(std::is_same_v<typename T::IdentifiedModule, T>,
                  "a listed class declares its own row: it derives from ModuleRow<Class, KindBase, \"@Id\">");
    using Module = T;
    static constexpr const char* id = T::moduleId;
};

/** The kind base module class T derives from: the factory its creator goes to. */
template <class T>
using KindBaseOf = std::conditional_t<
    std::is_base_of_v<ZntEffect, T>, ZntEffect,
    std::conditional_t<
        std::is_base_of_v<ZntOsc, T>, ZntOsc,
        std::conditional_t<std::is_base_of_v<ZntModulator, T>, ZntModulator,
                           std::conditional_t<std::is_base_of_v<ZntUtility, T>, ZntUtility, ZntMidiPlayer>>>>;

/**
 * The script class registrar that module class T declares itself, or null: a class
 * that only inherits its kind base's has none of its own.
 */
template <class T>
PluginFactory::ScriptClassRegistrar ownScriptClassOf()
{
    using Base = KindBaseOf<T>;
    if constexpr (requires { &T::registerScriptClass; })
    {
        PluginFactory::ScriptClassRegistrar registrar = &T::registerScriptClass;
        if constexpr (requires { &Base::registerScriptClass; })
            if (registrar == &Base::registerScriptClass)
                return nullptr;
        return registrar;
    }
    return nullptr;
}

/**
 * Attaches the creator of one member to its row, its class's script class when it has
 * one, its reader of an older state member when it has one, and the footprint of a
 * state when its class answers for it (its buffers follow its settings).
 */
template <class M>
void attachMember(PluginFactory& factory)
{
    using T = typename M::Module;
    factory.attachCreator(M::id, &createModule<T, KindBaseOf<T>>);
    factory.attachScriptClass(ownScriptClassOf<T>());
    // A class that holds what older instrument states kept apart reads it (the FX buses).
    if constexpr (requires {
                      T::olderStateKey;
                      &T::readOlderState;
                  })
        factory.attachOlderStateReader(T::olderStateKey, &T::readOlderState);
    if constexpr (requires { &T::voiceFootprint; })
        factory.attachFootprint(M::id, &T::voiceFootprint);
}

/** Attaches every member of a family's list, in list order. */
template <class... Members>
void attachFamily(PluginFactory& factory, std::tuple<Members...>*)
{
    (attachMember<Members>(factory), ...);
}

} // namespace Znt
