#pragma once

#include "framework/events/ScopedCallbacksHolder.h"
#include "ui/items/CustomZntItem.h"
#include "ui/items/ItemEngineAccess.h"

#include <string>
#include <utility>

namespace Znt {

// An instrument item that follows the engine's preset loading: before a preset loads
// it hears onStateAboutToChange (drop what points into modules), after every preset
// change or state restore onStateChanged (bind again by name). The subscriptions are
// made by init and kept by the holder, the second base, so they end before the item
// part is torn down. A restore may call onStateChanged more than once.
//
// Threads: the handlers run on the thread that loads the preset or restores the state.
template <class T>
class CustomZntItemWithStateWatch : public CustomZntItem<T>, public picoevents::ScopedCallbacksHolder
{
public:
    template <class... Arguments>
    explicit CustomZntItemWithStateWatch(Arguments&&... arguments)
        : CustomZntItem<T>(std::forward<Arguments>(arguments)...)
    {
    }

    /** T's init, then the two preset subscriptions at the back of the hub's lists. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override
    {
        VSTGUI::CView* view = T::init(json, text, className, root);
        if (PluginEvents* events = eventsOf(*this))
        {
            subscribe(events->presetChanged, [this] { onStateChanged(); });
            subscribe(events->beforePresetLoad, [this] { onStateAboutToChange(); });
        }
        return view;
    }

    /** After every preset change or state restore. */
    virtual void onStateChanged() = 0;
    /** Just before the engine loads a preset. */
    virtual void onStateAboutToChange() = 0;
};

} // namespace Znt
