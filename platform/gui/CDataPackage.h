#pragma once

#include "platform/gui/IDataPackage.h"

#include <string>
#include <vector>

namespace VSTGUI {

// A data package that holds its items: what the platform frame hands to views for a
// drop and what the clipboard carries.
class CDataPackage final : public IDataPackage
{
public:
    VANTOR_GUI_CLASS(CDataPackage, IDataPackage)

    /** Appends an item of the given kind. */
    void add(Type type, std::string bytes) { items_.push_back({type, std::move(bytes)}); }

    uint32_t getCount() const override { return static_cast<uint32_t>(items_.size()); }
    uint32_t getDataSize(uint32_t index) const override
    {
        return index < items_.size() ? static_cast<uint32_t>(items_[index].bytes.size()) : 0;
    }
    Type getDataType(uint32_t index) const override { return index < items_.size() ? items_[index].type : kError; }
    uint32_t getData(uint32_t index, const void*& buffer, Type& type) const override
    {
        if (index >= items_.size())
        {
            buffer = nullptr;
            type = kError;
            return 0;
        }
        buffer = items_[index].bytes.data();
        type = items_[index].type;
        return static_cast<uint32_t>(items_[index].bytes.size());
    }

private:
    struct Item
    {
        Type type;
        std::string bytes;
    };
    std::vector<Item> items_;
};

} // namespace VSTGUI
