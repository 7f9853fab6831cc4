/*
 * Connects a CFrame to the window system as a JUCE component inside the parent's native window.
 * JUCE's paint, mouse, key and file-drag callbacks are converted to the frame's types and passed
 * to frame_; in the other direction the frame asks for repaints, menus, text edits, cursors and
 * clipboard access. The callbacks hold a SharedPointer to the frame while they run, because a
 * handler may release the last other reference to it. All of this belongs on JUCE's message
 * thread.
 */
#include "platform/gui/JuceFrame.h"

#include "platform/gui/CDataPackage.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/JuceFileSelector.h"
#include "platform/gui/JuceTextEdit.h"
#include "platform/gui/JuceDrawContext.h"
#include "platform/gui/JuceText.h"

#include <cmath>

namespace VSTGUI {

std::unique_ptr<IPlatformFrame> IPlatformFrame::create(CFrame& frame, void* parent)
{
    // Without a message manager JUCE is not running and no window can exist, so the caller must
    // expect null. The lookup does not create one as a side effect.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return nullptr;
    return std::make_unique<Platform::Gui::JuceFrame>(frame, parent);
}

} // namespace VSTGUI

namespace Platform::Gui {

using namespace VSTGUI;

namespace {

/** JUCE's wheel delta for one notch of a wheel on X11 is 50/256. */
constexpr float wheelNotch = 50.0f / 256.0f;

CPoint pointOf(const juce::MouseEvent& event)
{
    return CPoint(event.position.x, event.position.y);
}

CButtonState buttonsOf(const juce::ModifierKeys& mods)
{
    int32_t state = 0;
    if (mods.isLeftButtonDown())
        state |= kLButton;
    if (mods.isMiddleButtonDown())
        state |= kMButton;
    if (mods.isRightButtonDown())
        state |= kRButton;
    if (mods.isShiftDown())
        state |= kShift;
    // JUCE's command modifier is Ctrl everywhere but on macOS, where it is the Command key.
    if (mods.isCommandDown())
        state |= kControl;
    if (mods.isAltDown())
        state |= kAlt;
    return state;
}

VstKeyCode keyCodeOf(const juce::KeyPress& key)
{
    VstKeyCode code{};
    const int keyCode = key.getKeyCode();
    struct Mapping
    {
        int juceKey;
        uint8_t virt;
    };
    const Mapping virtualKeys[] = {
        {juce::KeyPress::backspaceKey, VKEY_BACK},
        {juce::KeyPress::tabKey, VKEY_TAB},
        {juce::KeyPress::returnKey, VKEY_RETURN},
        {juce::KeyPress::escapeKey, VKEY_ESCAPE},
        {juce::KeyPress::spaceKey, VKEY_SPACE},
        {juce::KeyPress::endKey, VKEY_END},
        {juce::KeyPress::homeKey, VKEY_HOME},
        {juce::KeyPress::leftKey, VKEY_LEFT},
        {juce::KeyPress::upKey, VKEY_UP},
        {juce::KeyPress::rightKey, VKEY_RIGHT},
        {juce::KeyPress::downKey, VKEY_DOWN},
        {juce::KeyPress::pageUpKey, VKEY_PAGEUP},
        {juce::KeyPress::pageDownKey, VKEY_PAGEDOWN},
        {juce::KeyPress::insertKey, VKEY_INSERT},
        {juce::KeyPress::deleteKey, VKEY_DELETE},
    };
    for (const Mapping& mapping : virtualKeys)
        if (keyCode == mapping.juceKey)
            code.virt = mapping.virt;
    // Relies on both sets of function key codes being consecutive: F3 is f = 2 and becomes VKEY_F1
    // + 2.
    for (int f = 0; f < 12; ++f)
        if (keyCode == juce::KeyPress::F1Key + f)
            code.virt = static_cast<uint8_t>(VKEY_F1 + f);
    // A key has either a virtual code or a character, so the space bar arrives as VKEY_SPACE
    // without a character. Letters are lower-cased and Shift is reported apart: Shift+A is 'a'
    // with MODIFIER_SHIFT.
    if (code.virt == 0)
        code.character = static_cast<int32_t>(juce::CharacterFunctions::toLowerCase(key.getTextCharacter()));
    const juce::ModifierKeys mods = key.getModifiers();
    if (mods.isShiftDown())
        code.modifier |= MODIFIER_SHIFT;
    if (mods.isAltDown())
        code.modifier |= MODIFIER_ALTERNATE;
    if (mods.isCommandDown())
        code.modifier |= MODIFIER_COMMAND;
    return code;
}

juce::MouseCursor cursorOf(CCursorType cursor)
{
    switch (cursor)
    {
    case kCursorWait: return juce::MouseCursor::WaitCursor;
    case kCursorHSize: return juce::MouseCursor::LeftRightResizeCursor;
    case kCursorVSize: return juce::MouseCursor::UpDownResizeCursor;
    case kCursorSizeAll: return juce::MouseCursor::UpDownLeftRightResizeCursor;
    case kCursorNESWSize: return juce::MouseCursor::TopRightCornerResizeCursor;
    case kCursorNWSESize: return juce::MouseCursor::TopLeftCornerResizeCursor;
    case kCursorCopy: return juce::MouseCursor::CopyingCursor;
    case kCursorHand: return juce::MouseCursor::PointingHandCursor;
    case kCursorIBeam: return juce::MouseCursor::IBeamCursor;
    // This cursor has no counterpart in the mapping and shows the normal arrow.
    case kCursorNotAllowed:
    case kCursorDefault: break;
    }
    return juce::MouseCursor::NormalCursor;
}

SharedPointer<CDataPackage> packageOf(const juce::StringArray& files)
{
    // The true hands the new object's first reference to the pointer; adding another would leak
    // the package.
    SharedPointer<CDataPackage> package(new CDataPackage(), true);
    for (const juce::String& file : files)
        package->add(IDataPackage::kFilePath, file.toStdString());
    return package;
}

} // namespace

JuceFrame::JuceFrame(CFrame& frame, void* parent) : frame_(frame)
{
    // An opaque component must cover its whole area, which paint does by filling it with black
    // first.
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // Sizes round up so that a frame 100.2 wide gets 101 pixels and is not cut off. The call is
    // qualified because this class has a setSize of its own that takes a CRect.
    juce::Component::setSize(static_cast<int>(std::ceil(frame.getWidth())),
                             static_cast<int>(std::ceil(frame.getHeight())));
    // Comes after the size is set, so the native window is created at its final size. A null
    // parent gives a separate top-level window.
    addToDesktop(0, parent);
    setVisible(true);
}

JuceFrame::~JuceFrame()
{
    removeFromDesktop();
}

void JuceFrame::invalidRect(const CRect& rect)
{
    // Rounds outwards so that partly covered pixels are repainted too: 10.2 to 20.1 becomes 10 to
    // 21.
    const int left = static_cast<int>(std::floor(rect.left));
    const int top = static_cast<int>(std::floor(rect.top));
    repaint(juce::Rectangle<int>::leftTopRightBottom(left, top, static_cast<int>(std::ceil(rect.right)),
                                                     static_cast<int>(std::ceil(rect.bottom))));
}

// Submenus are built recursively into the same choices list, so item numbers stay unique over the
// whole tree and one number is enough to find both the menu and the entry.
juce::PopupMenu JuceFrame::buildPopupMenu(COptionMenu& menu, std::vector<PlatformOptionMenuResult>& choices)
{
    juce::PopupMenu popup;
    const int32_t perColumn = menu.getNbItemsPerColumn();
    int32_t inColumn = 0;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
    {
        const CMenuItem* item = menu.getEntry(i);
        // The break comes before the entry that would overflow the column: with 10 per column,
        // before the 11th. Separators and titles count as entries, and 0 turns columns off.
        if (perColumn > 0 && inColumn == perColumn)
        {
            popup.addColumnBreak();
            inColumn = 0;
        }
        ++inColumn;
        const juce::String title = toJuceString(item->getTitle());
        if (item->isSeparator())
            popup.addSeparator();
        else if (item->isTitle())
            popup.addSectionHeader(title);
        else if (COptionMenu* submenu = item->getSubmenu())
            popup.addSubMenu(title, buildPopupMenu(*submenu, choices), item->isEnabled());
        else
        {
            // The entry is stored before its number is taken, so numbers start at 1; JUCE keeps 0
            // for a menu closed without a choice. The stored pointer names the submenu itself,
            // which must outlive the result.
            choices.push_back({&menu, i});
            popup.addItem(static_cast<int>(choices.size()), title, item->isEnabled(), item->isChecked());
        }
    }
    return popup;
}

PlatformOptionMenuResult JuceFrame::popupMenu(COptionMenu& menu, const CPoint& where)
{
    std::vector<PlatformOptionMenuResult> choices;
    juce::PopupMenu popup = buildPopupMenu(menu, choices);
    // The menu is a window of its own, so its place is given in screen coordinates.
    const juce::Point<int> screen = localPointToGlobal(
        juce::Point<int>(static_cast<int>(std::floor(where.x)), static_cast<int>(std::floor(where.y))));
    const int chosen = popup.showMenu(juce::PopupMenu::Options()
                                          .withTargetScreenArea(juce::Rectangle<int>(screen.x, screen.y, 1, 1))
                                          .withParentComponent(nullptr));
    // 0 means the menu was dismissed, which is answered by an empty result.
    if (chosen < 1 || chosen > static_cast<int>(choices.size()))
        return {};
    return choices[static_cast<size_t>(chosen - 1)];
}

std::unique_ptr<IPlatformTextEdit> JuceFrame::createTextEdit(IPlatformTextEditCallback& callback)
{
    juce::Component& window = *this;
    return std::make_unique<JuceTextEdit>(window, callback);
}

CNewFileSelector* JuceFrame::createFileSelector(int32_t style)
{
    // The range is checked before the cast, so a number that names no style gives null. Otherwise
    // the caller takes over the new selector.
    if (style < CNewFileSelector::kSelectFile || style > CNewFileSelector::kSelectDirectory)
        return nullptr;
    return new JuceFileSelector(&frame_, static_cast<CNewFileSelector::Style>(style));
}

void JuceFrame::setSize(const CRect& size)
{
    juce::Component::setSize(static_cast<int>(std::ceil(size.getWidth())),
                             static_cast<int>(std::ceil(size.getHeight())));
}

void JuceFrame::setCursor(CCursorType cursor)
{
    setMouseCursor(cursorOf(cursor));
}

std::string JuceFrame::getClipboardText() const
{
    return juce::SystemClipboard::getTextFromClipboard().toStdString();
}

void JuceFrame::setClipboardText(const std::string& text)
{
    juce::SystemClipboard::copyTextToClipboard(toJuceString(text));
}

void JuceFrame::paint(juce::Graphics& graphics)
{
    const SharedPointer<CFrame> keep(&frame_);
    graphics.fillAll(juce::Colours::black);
    // The context gets no surface image, so a blur requested while painting the window returns
    // false.
    JuceDrawContext context(graphics, CRect(0.0, 0.0, getWidth(), getHeight()));
    const juce::Rectangle<int> dirty = graphics.getClipBounds();
    // Only the area JUCE wants repainted is passed on.
    frame_.drawRect(&context, CRect(dirty.getX(), dirty.getY(), dirty.getRight(), dirty.getBottom()));
}

void JuceFrame::mouseDown(const juce::MouseEvent& event)
{
    const SharedPointer<CFrame> keep(&frame_);
    CPoint where = pointOf(event);
    CButtonState buttons = buttonsOf(event.mods);
    // JUCE goes on counting quick clicks, so a third one is flagged as a double click as well.
    if (event.getNumberOfClicks() >= 2)
        buttons |= kDoubleClick;
    frame_.onMouseDown(where, buttons);
}

void JuceFrame::mouseDrag(const juce::MouseEvent& event)
{
    const SharedPointer<CFrame> keep(&frame_);
    CPoint where = pointOf(event);
    // A drag is reported as a move; the frame tells them apart by the button flags.
    frame_.onMouseMoved(where, buttonsOf(event.mods));
}

void JuceFrame::mouseUp(const juce::MouseEvent& event)
{
    const SharedPointer<CFrame> keep(&frame_);
    CPoint where = pointOf(event);
    // In a mouse-up event JUCE's modifiers still include the released button, so the frame can see
    // which one it was.
    frame_.onMouseUp(where, buttonsOf(event.mods));
}

void JuceFrame::mouseMove(const juce::MouseEvent& event)
{
    const SharedPointer<CFrame> keep(&frame_);
    CPoint where = pointOf(event);
    frame_.onMouseMoved(where, buttonsOf(event.mods));
}

void JuceFrame::mouseEnter(const juce::MouseEvent& event)
{
    // Reported as a move so that the frame knows the position at once, not only after the next
    // movement.
    mouseMove(event);
}

void JuceFrame::mouseExit(const juce::MouseEvent& event)
{
    const SharedPointer<CFrame> keep(&frame_);
    CPoint where = pointOf(event);
    frame_.onMouseExited(where, buttonsOf(event.mods));
}

void JuceFrame::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    const SharedPointer<CFrame> keep(&frame_);
    // Converts JUCE's delta to notches: 50/256 gives 1, and smaller steps, as from a touchpad,
    // stay fractions.
    frame_.onWheel(pointOf(event), wheel.deltaY / wheelNotch, buttonsOf(event.mods));
}

bool JuceFrame::keyPressed(const juce::KeyPress& key)
{
    const SharedPointer<CFrame> keep(&frame_);
    VstKeyCode code = keyCodeOf(key);
    // The frame answers -1 for a key it did not use; returning false then lets JUCE offer the key
    // elsewhere.
    return frame_.onKeyDown(code) != -1;
}

bool JuceFrame::isInterestedInFileDrag(const juce::StringArray&)
{
    // Accepts every file drag here, whatever the files are; the frame sees their paths in the
    // calls below.
    return true;
}

void JuceFrame::fileDragEnter(const juce::StringArray& files, int x, int y)
{
    const SharedPointer<CFrame> keep(&frame_);
    // The package is a temporary that holds its reference only until this call returns, so a
    // receiver that needs it longer must take its own.
    frame_.onDragEnter(packageOf(files).get(), CPoint(x, y));
}

void JuceFrame::fileDragMove(const juce::StringArray& files, int x, int y)
{
    const SharedPointer<CFrame> keep(&frame_);
    frame_.onDragMove(packageOf(files).get(), CPoint(x, y));
}

void JuceFrame::fileDragExit(const juce::StringArray& files)
{
    const SharedPointer<CFrame> keep(&frame_);
    // JUCE gives no position when a drag leaves, so the frame gets a default point that says
    // nothing about the pointer.
    frame_.onDragLeave(packageOf(files).get(), CPoint());
}

void JuceFrame::filesDropped(const juce::StringArray& files, int x, int y)
{
    const SharedPointer<CFrame> keep(&frame_);
    frame_.onDrop(packageOf(files).get(), CPoint(x, y));
}

} // namespace Platform::Gui
