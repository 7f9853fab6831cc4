/*
 * Asks the effect for its name through the plug-in dispatcher and shows it in a frame holding a
 * single view. Opening reads the name, builds the frame, attaches it to the host's window and only
 * then stores it as the editor's frame. The name is copied into the view, so a later change in the
 * effect doesn't show until the editor is opened again.
 */
#include "platform/gui/ProductNameEditor.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/vst2/AudioEffect.h"

#include <array>

namespace Platform::Gui {

using namespace VSTGUI;

namespace {

constexpr CColor background{24, 26, 31, 255};
constexpr CColor nameColor{226, 229, 235, 255};
constexpr CCoord nameSize = 28.0;

// The one view of the editor: the background and the name, centred.
class ProductNameView final : public CView
{
public:
    ProductNameView(const CRect& size, std::string name) : CView(size), name_(std::move(name)) {}

    void draw(CDrawContext* context) override
    {
        context->setDrawMode(kAliasing);
        context->setFillColor(background);
        context->drawRect(size_, kDrawFilled);
        const SharedPointer<CFontDesc> font(new CFontDesc("arial", nameSize), true);
        context->setFont(font.get());
        context->setFontColor(nameColor);
        context->drawString(name_, size_, kCenterText);
        setDirty(false);
    }

private:
    std::string name_;
};

// The buffer starts zeroed, so an effect that leaves it alone yields an empty string, which is
// what productName tests for its fallback.
std::string textOf(AudioEffect& effect, int32_t opcode)
{
    // Hosts give larger buffers than the ABI's lengths; the effect writes at most those.
    std::array<char, 256> buffer{};
    effect.dispatcher(opcode, 0, 0, buffer.data(), 0.0f);
    // Ends the text even if the effect filled the whole buffer; at most 255 characters are
    // returned.
    buffer.back() = 0;
    return buffer.data();
}

} // namespace

ProductNameEditor::ProductNameEditor(AudioEffect* effect, int width, int height) : AEffGUIEditor(effect)
{
    setRect(width, height);
}

std::string ProductNameEditor::productName() const
{
    // Without an effect the name is empty, and open still shows the plain background.
    if (effect == nullptr)
        return {};
    std::string name = textOf(*effect, effGetProductString);
    return name.empty() ? textOf(*effect, effGetEffectName) : name;
}

CFrame* ProductNameEditor::createFrame(const std::string& name, int width, int height, VSTGUIEditorInterface* editor)
{
    auto* frame = new CFrame(CRect(0.0, 0.0, width, height), editor);
    frame->addView(new ProductNameView(CRect(0.0, 0.0, width, height), name));
    return frame;
}

bool ProductNameEditor::open(void* parentWindow)
{
    // A second open is refused while a frame exists, since storing another would lose the first.
    if (frame_ != nullptr)
        return false;
    CFrame* frame = createFrame(productName(), rect_.right - rect_.left, rect_.bottom - rect_.top, this);
    if (!frame->open(parentWindow))
    {
        // The frame isn't in frame_ yet, so this failure path must close it itself; frame_ stays
        // null and a later open can try again.
        frame->close();
        return false;
    }
    frame_ = frame;
    return AEffGUIEditor::open(parentWindow);
}

} // namespace Platform::Gui
