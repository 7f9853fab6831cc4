#pragma once

#include "platform/gui/CControl.h"
#include "ui/toolkit/named/NamedObject.h"

namespace Tamber {

// The flat colour behind a modal view: a control as large as the editor's frame that
// the frame places under its current modal view, so that the rest of the editor
// looks dimmed. Its colour is the skin's "ModalBackground.color" (magenta when the
// skin gives none), read at the first paint for the whole process.
class ModalObscurer : public VSTGUI::CControl, public NamedObject<&ModalObscurerClassName>
{
public:
    // The one colour of every obscurer in the process.
    class Properties
    {
    public:
        Properties();
        virtual ~Properties() = default;

        VSTGUI::CColor color;
    };

    /** An obscurer of size, with no listener, tag 0 and no background. */
    explicit ModalObscurer(const VSTGUI::CRect& size) : CControl(size, nullptr, 0) {}

    VANTOR_GUI_CLASS(ModalObscurer, CControl)

    /** Fills the whole control with the obscurer's colour. */
    void draw(VSTGUI::CDrawContext* context) override;
};

} // namespace Tamber
