#pragma once

#include "platform/gui/CBaseObject.h"

#include <cstdint>

namespace VSTGUI {

// What is dragged or held in the clipboard: a list of items, each a file path, a
// text or raw bytes.
class IDataPackage : public CBaseObject
{
public:
    /** The kind of one item. */
    enum Type : int32_t
    {
        kFilePath = 0, // a UTF-8 path, no terminator counted
        kText,         // UTF-8 text, no terminator counted
        kBinary,       // raw bytes
        kError = -1,   // no such item
    };

    VANTOR_GUI_CLASS(IDataPackage, CBaseObject)

    /** The number of items. */
    virtual uint32_t getCount() const = 0;
    /** The size in bytes of one item, 0 for a missing one. */
    virtual uint32_t getDataSize(uint32_t index) const = 0;
    /** The kind of one item, kError for a missing one. */
    virtual Type getDataType(uint32_t index) const = 0;
    /** Points buffer at one item's bytes (valid while the package lives) and answers its size. */
    virtual uint32_t getData(uint32_t index, const void*& buffer, Type& type) const = 0;
};

} // namespace VSTGUI
