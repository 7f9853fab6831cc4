#pragma once

#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CViewContainer.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace Tamber {

// A piano keyboard: a container with one control per key (its tag the MIDI note, its
// value 1 while pressed). It builds its keys for a range of notes when first
// attached, places black keys over the white ones, fits the number of keys to its
// width, shows notes played elsewhere, and lets the left mouse button play the keys,
// sliding from key to key. Subclasses make the key controls; the keyboard listens to
// them.
//
// Threads: the UI thread.
class MidiKeyboardBase : public VSTGUI::CViewContainer, public VSTGUI::CControlListener
{
public:
    /** The most keys a keyboard fits to its width: a piano's. */
    static constexpr int32_t maxKeys = 88;

    /** A keyboard of numKeys keys from firstNote, 1 x 1 until its keys are built at attachment. */
    MidiKeyboardBase(int32_t firstNote, int32_t numKeys);

    VANTOR_GUI_CLASS(MidiKeyboardBase, CViewContainer)

    /** Builds the keys when there are none, takes their size, then attaches. */
    bool attached(VSTGUI::CView* parent) override;
    /** Refits the number of keys to the width (see fitKeysToWidth), then resizes. */
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    /** Also forgets the key. */
    bool removeView(VSTGUI::CView* view, bool withForget = true) override;
    /** Also empties the key list. */
    bool removeAll(bool withForget = true) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** The keys' changes reach nothing here; the scripted keyboard turns them into notes. */
    void valueChanged(VSTGUI::CControl* control) override { (void)control; }

    /** A note to play; nothing here (the scripted keyboard sends it to the engine). */
    virtual void sendNote(int32_t note, float value)
    {
        (void)note;
        (void)value;
    }
    /** Shows a note as pressed or released; notes outside the keyboard are ignored. */
    virtual void setKeyState(int32_t note, bool pressed);
    /** Makes, places and adds the keys of count notes from first; answers the last white key's rectangle. */
    virtual VSTGUI::CRect buildKeys(int32_t count, int32_t first);
    /** A new key control of a white note (in its own size; buildKeys places it). */
    virtual VSTGUI::CControl* createWhiteKey(int32_t note) = 0;
    virtual VSTGUI::CControl* createBlackKey(int32_t note) = 0;
    /** False stops the mouse from playing the keys. */
    virtual bool isMousePlayEnabled() const { return true; }

    /** The key of a note on the keyboard, or none. */
    VSTGUI::CControl* getKey(int32_t note) const;
    /** The key under a point (the keyboard's parent coordinates, as mouse events give), or none. */
    VSTGUI::CControl* getKeyAt(const VSTGUI::CPoint& where) const;
    /** Shows every key released. */
    void releaseAllKeys();

    int32_t getFirstNote() const noexcept { return firstNote_; }
    int32_t getNumKeys() const noexcept { return numKeys_; }
    /** Horizontal shift of every black key (before the keys are built). */
    void setBlackKeyOffset(int32_t offset) noexcept { blackKeyOffset_ = offset; }
    int32_t getBlackKeyOffset() const noexcept { return blackKeyOffset_; }
    /** Gap between neighbouring white keys (before the keys are built). */
    void setWhiteKeySpacing(int32_t spacing) noexcept { whiteKeySpacing_ = spacing; }
    int32_t getWhiteKeySpacing() const noexcept { return whiteKeySpacing_; }
    /** The key the mouse is playing, or none. */
    VSTGUI::CControl* getCurrentKey() const noexcept { return currentKey_; }

    /** True for the notes of the black keys (pitch classes 1, 3, 6, 8, 10). */
    static bool isBlackNote(int32_t note) noexcept;

    /** Plays a note through sendNote and remembers it as sounding while its value is above 0. */
    void playNote(int32_t note, float value);
    /** Sends a release (value 0) for every note still sounding: the keyboard's owner calls it before it goes. */
    void releaseSoundingNotes();
    /** True while a note played here has not been released. */
    bool isSounding(int32_t note) const noexcept;

    // The names the scripted keyboard uses for the same things.
    VSTGUI::CRect layoutKeys(int32_t count, int32_t first) { return buildKeys(count, first); }
    bool slidesBetweenKeys() const { return isMousePlayEnabled(); }

protected:
    /** The left button with no other button (modifier keys allowed), while the mouse may play. */
    bool playsWith(const VSTGUI::CButtonState& buttons) const;
    /** Rebuilds the keys for a width; the count and first note follow the piano's top (83 or 84). */
    void fitKeysToWidth(VSTGUI::CCoord width);

    int32_t numKeys_ = 0;
    int32_t firstNote_ = 0;
    int32_t blackKeyOffset_ = 0;
    int32_t whiteKeySpacing_ = 0;
    VSTGUI::CControl* currentKey_ = nullptr;
    /** Key i plays firstNote_ + i; the container holds the references. */
    std::vector<VSTGUI::CControl*> keys_;
    /** The MIDI notes played and not released yet, one bit each. */
    std::bitset<128> sounding_;
};

} // namespace Tamber
