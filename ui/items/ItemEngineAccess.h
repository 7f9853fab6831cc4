#pragma once

#include "engine/modules/context/PluginEvents.h"
#include "ui/scripted/CustomPanelItem.h"
#include "ui/scripted/FrontEndEngine.h"
#include "ui/scripted/ZntFrontEndPluginUI.h"

namespace Znt {

// The road from an instrument item to the engine: item -> owning front-end root ->
// engine -> its event hub. A step may be missing (an item not placed yet, a generic
// root, a root without an engine): the answer is then null.

inline FrontEndEngine* engineOf(const Tamber::CustomPanelItem& item)
{
    auto* root = dynamic_cast<ZntFrontEndPluginUI*>(item.getRoot());
    return root != nullptr ? root->getEngine() : nullptr;
}

inline PluginEvents* eventsOf(const Tamber::CustomPanelItem& item)
{
    FrontEndEngine* engine = engineOf(item);
    return engine != nullptr ? engine->getFrontEndEvents() : nullptr;
}

/** The hub of a control that plays MIDI once placed; its display is refreshed (nothing sent). */
template <class Control>
PluginEvents* takeEventsRefreshing(Control& control)
{
    PluginEvents* events = eventsOf(control);
    if (events != nullptr)
        control.setValue(control.getValue());
    return events;
}

} // namespace Znt
