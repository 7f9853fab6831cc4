// The piano keyboard: where its keys go, how many it fits to a width, notes shown
// from elsewhere, and the mouse playing and sliding across keys; and the keyboard on
// a fixed grid.

#include "platform/gui/CFrame.h"
#include "ui/toolkit/keyboard/MidiKeyboardBase.h"
#include "ui/toolkit/keyboard/VectorKeyboard.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace VSTGUI;
using Tamber::MidiKeyboardBase;

// A key that is pressed while the mouse holds it and tells its listener.
class PianoKey final : public CControl
{
public:
    // The note number is kept as the control's tag, which is how a logged change is traced back to
    // its key. No listener is given here, so the keyboard has to make itself the listener for the
    // changes to reach Keys::valueChanged().
    PianoKey(int32_t note, const CRect& size) : CControl(size, nullptr, note) { setValue(0.0f); }

    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        // The value is set before the listener is told, because the listener reads it back from
        // the control. In the other order a press would be logged as 0.
        setValue(1.0f);
        valueChanged();
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override
    {
        setValue(0.0f);
        valueChanged();
        return kMouseEventHandled;
    }
};

/** (note, value) as the keys reported them. */
using Changes = std::vector<std::pair<int32_t, float>>;

// A keyboard of white keys 20 x 80 and black keys 12 x 50 that logs its keys' changes.
template <class Keyboard>
class Keys final : public Keyboard
{
public:
    Keys(int32_t first, int32_t count) : Keyboard(first, count) {}

    CControl* createWhiteKey(int32_t note) override { return new PianoKey(note, CRect(0, 0, whiteWidth, 80)); }
    CControl* createBlackKey(int32_t note) override { return new PianoKey(note, CRect(0, 0, 12, 50)); }
    void valueChanged(CControl* control) override { changes.emplace_back(control->getTag(), control->getValue()); }

    // Read each time a white key is created, which happens when the keyboard is attached and not
    // in its constructor. A test can therefore change it between creating the keyboard and adding
    // it to the frame.
    double whiteWidth = 20.0;
    Changes changes;
};

using TestKeyboard = Keys<MidiKeyboardBase>;
using TestVectorKeyboard = Keys<Tamber::VectorKeyboard>;

// A frame holding a keyboard of notes 60 to 72 with white keys 1 pixel apart.
class KeyboardTest : public testing::Test
{
protected:
    KeyboardTest()
    {
        // The spacing is set before the keyboard is added, since attaching it is what creates the
        // keys and lays them out.
        keyboard->setWhiteKeySpacing(1);
        frame->addView(keyboard);
    }
    // The frame owns the keyboard once it is added, so the raw pointer is never deleted by the
    // tests and is dead after this call.
    ~KeyboardTest() override { frame->removeAll(); }

    double leftOf(int32_t note) const { return keyboard->getKey(note)->getViewSize().left; }
    float valueOf(int32_t note) const { return keyboard->getKey(note)->getValue(); }

    // Mouse events at a point of the frame (the keyboard sits at its origin).
    CMouseEventResult down(double x, double y, int32_t buttons = kLButton)
    {
        // The handlers take the point by reference and so need a named variable. The event goes
        // straight to the keyboard, not through the frame, so no mouse capture by the frame is
        // involved.
        CPoint where(x, y);
        return keyboard->onMouseDown(where, buttons);
    }
    CMouseEventResult move(double x, double y, int32_t buttons = kLButton)
    {
        CPoint where(x, y);
        return keyboard->onMouseMoved(where, buttons);
    }
    CMouseEventResult up(double x, double y, int32_t buttons = kLButton)
    {
        CPoint where(x, y);
        return keyboard->onMouseUp(where, buttons);
    }

    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 1000, 200), nullptr), true};
    // Thirteen notes from 60 run from C to the C above: eight white keys and five black ones.
    TestKeyboard* keyboard = new TestKeyboard(60, 13);
};

TEST_F(KeyboardTest, KeysAreLaidOutWhenTheKeyboardIsAttached)
{
    struct Case
    {
        const char* reason;
        int32_t note;
        double left;
    };
    // White keys start every 20 + 1 = 21 pixels. A black key is centred near the right edge of the
    // white key before it, then shifted by the spacing: C ends at 20, so C sharp starts at 20 - 1
    // - 6 = 13, and D ends at 41, so D sharp starts at 41 + 1 - 6 = 36. G sharp isn't shifted: 104
    // - 6 = 98. The last C starts at 7 * 21 = 147.
    const Case cases[] = {
        {"the first white key starts at the left edge", 60, 0.0},
        {"the next white key after one key and the spacing", 62, 21.0},
        {"the C sharp leans left: 0 - 1 + 20 - 12 / 2", 61, 13.0},
        {"the D sharp leans right", 63, 21.0 + 20.0 + 1.0 - 6.0},
        {"the G sharp sits on the line", 68, 104.0 - 6.0},
        {"the last white key", 72, 147.0},
    };
    for (const Case& row : cases)
        EXPECT_EQ(leftOf(row.note), row.left) << row.reason;
    // The width is eight keys and seven gaps: 8 * 20 + 7 = 167, with no gap after the last key.
    EXPECT_EQ(keyboard->getViewSize(), CRect(0, 0, 167, 80)) << "eight white keys wide";
    EXPECT_EQ(keyboard->getKey(61)->getMouseableArea(), CRect(13, 0, 25, 50));
    EXPECT_EQ(keyboard->getNbViews(), 13);
    // The point (18, 20) lies in both C, 0 to 20, and C sharp, 13 to 25, so the search has to try
    // black keys first. At y = 70 the black key, 50 high, no longer covers it.
    EXPECT_EQ(keyboard->getKeyAt(CPoint(18, 20)), keyboard->getKey(61)) << "black keys lie over the white ones";
    EXPECT_EQ(keyboard->getKeyAt(CPoint(18, 70)), keyboard->getKey(60)) << "below the black key, the white one";
    EXPECT_EQ(keyboard->getKeyAt(CPoint(500, 20)), nullptr);
}

struct FitCase
{
    const char* reason;
    double width;
    int32_t numKeys;
    int32_t firstNote;
};

class KeyboardFitTest : public KeyboardTest, public testing::WithParamInterface<FitCase>
{
};

TEST_P(KeyboardFitTest, ANewWidthFitsTheKeysUpToThePianosTop)
{
    const FitCase& row = GetParam();
    keyboard->setViewSize(CRect(0, 0, row.width, 80));
    EXPECT_EQ(keyboard->getNumKeys(), row.numKeys) << row.reason;
    EXPECT_EQ(keyboard->getFirstNote(), row.firstNote) << row.reason;
    EXPECT_EQ(keyboard->getNbViews(), row.numKeys) << row.reason;
    // These two checks pin the range from both sides: the last counted note has a key and the one
    // after it has none.
    EXPECT_NE(keyboard->getKey(row.firstNote + row.numKeys - 1), nullptr) << row.reason;
    EXPECT_EQ(keyboard->getKey(row.firstNote + row.numKeys), nullptr) << row.reason;
    // The view keeps the width it was given, even where the keys don't fill it exactly.
    EXPECT_EQ(keyboard->getViewSize().getWidth(), row.width) << row.reason;
}

// The first count agrees with width * 12 / (7 * 20) rounded down: 300 gives 25 and 260 gives 22.
// Counting back from 84, 25 keys start at the white 60 and stay. With 22 keys the start is the
// black 63, so it moves up to 64 and the count drops to 20, ending at 83. A width of 10 gives no
// whole key, so the old range stays.
INSTANTIATE_TEST_SUITE_P(Widths, KeyboardFitTest,
                         testing::Values(FitCase{"600: 51 keys from a black 34, so 50 from 35, ending black, so 49",
                                                 600.0, 49, 35},
                                         FitCase{"300: 25 keys from C 60 to C 84", 300.0, 25, 60},
                                         FitCase{"260: 22 from a black 63, then 20 from 64", 260.0, 20, 64},
                                         FitCase{"140: 12 from a black 73, then 10 from 74", 140.0, 10, 74},
                                         FitCase{"less than a key keeps the keys it has", 10.0, 13, 60}));

TEST_F(KeyboardTest, AFirstKeyWithoutWidthKeepsTheKeyCountOnResizing)
{
    // This drops the fixture's keyboard, so the member must point to the new one before anything
    // else uses it.
    frame->removeAll();
    auto* narrow = new TestKeyboard(60, 13);
    // Fitting keys to a width needs the width of a key, and zero can't be divided by. The key
    // count and first note then stay as they were, while the view still takes its new size.
    narrow->whiteWidth = 0.0;
    keyboard = narrow;
    frame->addView(keyboard);
    keyboard->setViewSize(CRect(0, 0, 600, 80));
    EXPECT_EQ(keyboard->getNumKeys(), 13);
    EXPECT_EQ(keyboard->getFirstNote(), 60);
    EXPECT_EQ(keyboard->getViewSize().getWidth(), 600.0);
}

TEST_F(KeyboardTest, NotesPlayedElsewhereShowOnTheirKeysOnly)
{
    // 59 and 73 are the notes just outside the range 60 to 72, where an off-by-one index would
    // touch a neighbouring key or run past the list.
    keyboard->setKeyState(59, true);
    keyboard->setKeyState(73, true);
    for (int32_t note = 60; note <= 72; ++note)
        EXPECT_EQ(valueOf(note), 0.0f) << "notes off the keyboard change nothing";
    keyboard->setKeyState(61, true);
    keyboard->setKeyState(72, true);
    EXPECT_EQ(valueOf(61), 1.0f);
    EXPECT_EQ(valueOf(72), 1.0f);
    keyboard->setKeyState(61, false);
    EXPECT_EQ(valueOf(61), 0.0f);
    keyboard->releaseAllKeys();
    EXPECT_EQ(valueOf(72), 0.0f);
}

TEST_F(KeyboardTest, DraggingFromCToDReleasesCAndPressesD)
{
    // At y = 70 the mouse is below the black keys, which end at 50, so x alone picks the white
    // key: 5 is on C and 30 is on D, which spans 21 to 41.
    EXPECT_EQ(down(5, 70), kMouseEventHandled);
    EXPECT_EQ(keyboard->getCurrentKey(), keyboard->getKey(60));
    EXPECT_EQ(move(8, 75), kMouseEventHandled) << "still on C";
    EXPECT_EQ(move(30, 70), kMouseEventHandled);
    EXPECT_EQ(valueOf(60), 0.0f);
    EXPECT_EQ(valueOf(62), 1.0f);
    EXPECT_EQ(keyboard->getCurrentKey(), keyboard->getKey(62));
    EXPECT_EQ(up(30, 70), kMouseEventHandled);
    EXPECT_EQ(valueOf(62), 0.0f) << "releasing over D ends D";
    // The old key is released before the new one is pressed, so two notes never sound together
    // during a slide. The small move within C adds no entry, so a held key isn't struck again.
    EXPECT_EQ(keyboard->changes, (Changes{{60, 1.0f}, {60, 0.0f}, {62, 1.0f}, {62, 0.0f}}));
    EXPECT_EQ(keyboard->getCurrentKey(), nullptr);
}

TEST_F(KeyboardTest, ReleasingAwayFromEveryKeyEndsTheCurrentKey)
{
    down(5, 70);
    move(20, 20);
    ASSERT_EQ(valueOf(61), 1.0f) << "slid onto the C sharp, over the white keys";
    // No key lies at x = 500, but the keyboard has to remember C sharp as its current key. Without
    // that, the release out there would find nothing to end and the note would hang.
    move(500, 20);
    EXPECT_EQ(valueOf(61), 1.0f) << "over no key the key stays down";
    up(500, 20);
    EXPECT_EQ(valueOf(61), 0.0f);
    EXPECT_EQ(keyboard->changes.back(), (std::pair<int32_t, float>{61, 0.0f}));
}

TEST_F(KeyboardTest, OnlyTheLeftButtonAloneSlidesAndModifiersAreAllowed)
{
    down(5, 70, kRButton);
    EXPECT_EQ(keyboard->getCurrentKey(), nullptr) << "a right-button press sets no current key";
    up(5, 70, kRButton);

    // Clearing the log drops whatever the right-button press and release reported, so the final
    // comparison covers the left-button part alone.
    keyboard->changes.clear();
    down(5, 70, kLButton | kShift);
    EXPECT_EQ(keyboard->getCurrentKey(), keyboard->getKey(60));
    // This move is ignored altogether: C stays down and remains the current key, so the next move
    // with only the left button can still slide from C to D. The log at the end shows a single
    // release of C.
    move(30, 70, kLButton | kRButton);
    EXPECT_EQ(valueOf(62), 0.0f) << "a second button held: no sliding";
    move(30, 70, kLButton | kShift);
    EXPECT_EQ(valueOf(62), 1.0f);
    up(30, 70, kLButton | kShift);
    EXPECT_EQ(keyboard->changes, (Changes{{60, 1.0f}, {60, 0.0f}, {62, 1.0f}, {62, 0.0f}}));
}

TEST_F(KeyboardTest, RemovingTheKeysEmptiesTheKeyList)
{
    down(5, 70);
    // The keys are removed while C is held. The current key has to be cleared with the list, or
    // the next move would send a release to a view that is gone.
    keyboard->removeAll();
    EXPECT_EQ(keyboard->getKey(60), nullptr);
    EXPECT_EQ(keyboard->getCurrentKey(), nullptr);
    EXPECT_EQ(move(30, 70), kMouseEventNotHandled);
}

TEST(VectorKeyboardTest, KeysSitOnTheGridOfTheirNoteNumbers)
{
    const SharedPointer<CFrame> frame(new CFrame(CRect(0, 0, 1000, 200), nullptr), true);
    auto* keyboard = new TestVectorKeyboard(0, 13);
    frame->addView(keyboard);
    // The keyboard is already attached here, so setting the width has to lay out the existing keys
    // again.
    keyboard->setKeyWidth(10.0);
    struct Case
    {
        const char* reason;
        int32_t note;
        double left;
        double right;
    };
    // Note n has the cell from n * 10 to n * 10 + 10. C sharp starts one pixel early, at 9, and
    // ends at 20. A white key with a black neighbour reaches into that cell: 5 pixels to the left
    // and 4 to the right, so D, with the cell 20 to 30, spans 15 to 34. E has a black key only on
    // its left and spans 35 to 49.
    const Case cases[] = {
        {"C reaches under half of C sharp", 0, 0.0, 14.0},
        {"C sharp on its grid cell", 1, 9.0, 20.0},
        {"D reaches under both neighbours' halves", 2, 15.0, 34.0},
        {"E reaches under D sharp only", 4, 35.0, 49.0},
        {"F reaches under F sharp only", 5, 50.0, 64.0},
        {"the top C", 12, 120.0, 134.0},
    };
    for (const Case& row : cases)
    {
        EXPECT_EQ(keyboard->getKey(row.note)->getViewSize().left, row.left) << row.reason;
        EXPECT_EQ(keyboard->getKey(row.note)->getViewSize().right, row.right) << row.reason;
    }
    EXPECT_EQ(keyboard->getViewSize(), CRect(0, 0, 134, 80)) << "as wide as the last white key reaches";
    // The result is one pixel left of the cell, 12 * 10 - 1 = 119, and so isn't the left edge of
    // the white key, which is at 120.
    EXPECT_EQ(keyboard->getKeyX(12), 119.0);
    // The same width makes MidiKeyboardBase choose a new range of 49 keys; this keyboard keeps its
    // range because its keys follow the grid and not the view.
    keyboard->setViewSize(CRect(0, 0, 600, 80));
    EXPECT_EQ(keyboard->getNumKeys(), 13) << "a new size keeps the keys";
    frame->removeAll();
}

} // namespace
