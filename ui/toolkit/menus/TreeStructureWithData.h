#pragma once

#include "ui/toolkit/menus/TreeStructure.h"

#include <map>

namespace Tamber {

// Entries with one value each, kept by entry index. Sorting keeps the order, so
// indices keep their values.
template <typename T>
class TreeStructureWithData : public TreeStructure
{
public:
    using TreeStructure::addEntry;
    using TreeStructure::TreeStructure;

    void clear() override
    {
        TreeStructure::clear();
        data_.clear();
    }
    void sortFrom(int) override {}

    /** Appends label and keeps value for its index, unless that index has one already; nothing for an empty label. */
    void addEntry(const std::string& label, const T& value)
    {
        const int before = getCount();
        addEntry(label);
        if (getCount() > before)
            data_.emplace(getCount() - 1, value);
    }
    /** The value of index; one that has none gets T's zero value. */
    T& getData(int index) { return data_[index]; }
    bool hasData(int index) const { return data_.count(index) != 0; }
    /** The first entry, in entry order, whose value equals value; -1 for none. */
    int indexOfData(const T& value) const
    {
        for (const auto& [index, data] : data_)
            if (index < getCount() && data == value)
                return index;
        return -1;
    }

    /** The value of index, or fallback when it has none. */
    T getDataOr(int index, const T& fallback) const
    {
        const auto found = data_.find(index);
        return found != data_.end() ? found->second : fallback;
    }

private:
    std::map<int, T> data_;
};

} // namespace Tamber
