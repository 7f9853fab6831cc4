#pragma once

#include "framework/events/Event.h"
#include "framework/timer/MainTimer.h"

#include <memory>
#include <string>

namespace Tamber {

// A list that the user interface shows (sample browsers and the like): it answers
// its item count, and tells its observers when items changed. An observer connects
// to both events; the second one announces a new item count. The scheduled-refresh
// handle lets a source coalesce its refreshes on the main timer; the destructor
// cancels it and disconnects every observer.
class IAbstractDataSource
{
public:
    IAbstractDataSource() = default;
    IAbstractDataSource(const IAbstractDataSource&) = delete;
    IAbstractDataSource& operator=(const IAbstractDataSource&) = delete;
    virtual ~IAbstractDataSource();

    /** The number of items. */
    virtual int getNumItems() = 0;

    /** Fired with an item index when that item changed. */
    picoevents::Event<int> itemChanged;
    /** Fired with the new item count. */
    picoevents::Event<int> countChanged;

    /**
     * Fires countChanged with count on the UI thread: at once there, else through
     * hub's UI queue. The post carries a weak reference, so a source destroyed
     * before the call runs is simply not told. Nothing without a hub.
     */
    void postCountChanged(class LocalEvents* hub, int count);

    // The side of a view that shows a source: it joins the source's two events, the
    // first calling refreshItems, the second reloadItems. A source destroyed first
    // ends both memberships and the observer then sees no source.
    class Observer
    {
    public:
        Observer() = default;
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;
        virtual ~Observer() = default;

        /** Leaves the current source and joins source (null: none); the same source again changes nothing. */
        void setSource(IAbstractDataSource* source);
        /** The source joined, or null (also once it was destroyed). */
        IAbstractDataSource* getSource() const;

        /** Items changed (the source's first event). */
        virtual void refreshItems(IAbstractDataSource* source, int value) = 0;
        /** The item count changed (the source's second event). */
        virtual void reloadItems(IAbstractDataSource* source, int value) = 0;

    private:
        std::weak_ptr<IAbstractDataSource*> source_;
        picoevents::Event<int>::ScopedCallbackID itemMembership_;
        picoevents::Event<int>::ScopedCallbackID countMembership_;
    };

protected:
    MainTimer::CallID refreshCall;

private:
    // Lives exactly as long as the source; posted notices test it before they fire.
    std::shared_ptr<IAbstractDataSource*> aliveToken = std::make_shared<IAbstractDataSource*>(this);
};

// A list source whose items are texts.
class IAbstractTextDataSource : public IAbstractDataSource
{
public:
    /** The text of the item at index; index must be below the count. */
    virtual std::string getItemText(int index) = 0;
};

} // namespace Tamber
