/*
 * Fills a control's rectangle with a colour held by one process-wide record, which its constructor
 * takes from the skin.
 */
#include "ui/toolkit/panels/ModalObscurer.h"

#include "framework/singletons/Executionner.h"
#include "platform/gui/CDrawContext.h"

namespace Tamber {

using namespace VSTGUI;

ModalObscurer::Properties::Properties() : color(getColor("color", GuiProperties::missingColor)) {}

void ModalObscurer::draw(CDrawContext* context)
{
    context->setFillColor(Singleton<Properties>::getInstance()->color);
    context->drawRect(size_, kDrawFilled);
    setDirty(false);
}

} // namespace Tamber
