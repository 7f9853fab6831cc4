#pragma once

#include "platform/gui/CBitmap.h"
#include "ui/items/ChannelIndex.h"
#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/controls/AbstractBitmapBox.h"
#include "ui/toolkit/meters/ChannelVuMeterBase.h"

namespace Znt {

/**
 * What the level LED and the level meter read alike from their item's class: the
 * view one frame of bitmap (of frames frames; 1 x 1 without a bitmap) at "position",
 * then "hasHover" (false), "channel" (0) and "scaling" (1.0).
 */
inline void applyLevelDisplaySkin(const Tamber::CustomPanelItem& item, Tamber::AbstractBitmapBox& view,
                                  Tamber::ChannelVuMeterBase& meter, VSTGUI::CBitmap* bitmap, int32_t frames)
{
    const VSTGUI::CPoint position = item.getPoint("position", VSTGUI::CPoint(0, 0));
    VSTGUI::CRect rect(position.x, position.y, position.x + 1.0, position.y + 1.0);
    if (bitmap != nullptr)
        rect = VSTGUI::CRect(position.x, position.y, position.x + bitmap->getWidth(),
                             position.y + static_cast<double>(static_cast<int32_t>(bitmap->getHeight()) / frames));
    view.setViewSize(rect, true);
    view.setMouseableArea(rect);
    view.updateFrames();
    view.setHasHover(item.getBool("hasHover", false));
    meter.setChannel(channelOf(item.getInt("channel", 0)));
    meter.setScale(item.getFloat("scaling", 1.0f));
}

} // namespace Znt
