// The scripted keyboard: its keys from the skin, the notes its keys play to the
// host (press, release, sliding, Shift latching, radio keys), the notes it shows,
// the pad query, and the releases it owes the host when it goes.

#include "platform/gui/CButtonState.h"
#include "ui/items/CustomKeyboard.h"
#include "ui/items/CustomMidiKey.h"
#include "ui/items/tests/InstrumentItemsTestKit.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using ItemsTest::InstrumentItemsTest;

// White keys of 10 x 40 and black keys of 6 x 24, two frames each; the keyboard "kb"
// from middle C over 13 keys at (10, 100).
class KeyboardItemTest : public InstrumentItemsTest
{
protected:
    // Bitmap strips and key ranges are chosen at their limits: kb covers notes 60 to 72, low asks
    // for keys from -5, and high for 20 keys from 120, though MIDI notes end at 127. These two and
    // wide name kb as their template and override only what differs. The radio keyboard stands
    // alone and puts only its white keys in group g.
    KeyboardItemTest()
        : InstrumentItemsTest(
              {{"white.png", ToolkitTest::stripBytes(10, 40, {juce::Colours::white, juce::Colours::grey})},
               {"black.png", ToolkitTest::stripBytes(6, 24, {juce::Colours::black, juce::Colours::grey})},
               {"main.properties",
                "kb.firstNote = 60\nkb.numKeys = 13\nkb.position = (10, 100)\n"
                "kb.whiteKey.backgroundBitmap = white.png\n"
                "kb.blackKey.backgroundBitmap = black.png\n"
                "low.template = kb\nlow.firstNote = -5\nlow.numKeys = 8\n"
                "high.template = kb\nhigh.firstNote = 120\nhigh.numKeys = 20\n"
                "wide.template = kb\nwide.blackKeysOffset = 3\n"
                "wide.whiteKeysSpacing = 2\n"
                "radio.firstNote = 60\nradio.numKeys = 5\n"
                "radio.whiteKey.backgroundBitmap = white.png\n"
                "radio.whiteKey.radioGroup = g\n"
                "radio.blackKey.backgroundBitmap = black.png\n"}})
    {
    }

    /** A keyboard of class name placed in the root and shown. */
    Znt::CustomKeyboard& keyboard(const std::string& name = "kb")
    {
        // The script variable is kb whatever skin name is asked for, so later scripts reach the
        // newest keyboard as kb, and a second call in the same test rebinds it.
        run("var kb = new Keyboard('" + name + "'); window.addView(kb);");
        // The root is shown once per test. The first keyboard is therefore added before there is a
        // frame, and later ones go straight into a live one.
        if (frame == nullptr)
            showRoot();
        return *lastView<Znt::CustomKeyboard>();
    }

    /** The middle of a note's key, in the keyboard's parent coordinates (as mouse events come). */
    static CPoint on(Znt::CustomKeyboard& board, int note)
    {
        // A key's rectangle is relative to its keyboard, so it is shifted by the keyboard's
        // corner. Note 64 of kb is (19, 0)-(29, 40), which becomes (29, 100)-(39, 140) and gives
        // the point (34, 136), below the black keys that end at 124.
        CRect key = board.getKey(note)->getViewSize();
        key.offset(board.getViewSize().left, board.getViewSize().top);
        // Low on a white key, where no black key lies over it.
        return CPoint(key.left + key.getWidth() / 2.0, key.top + key.getHeight() * 0.9);
    }

    // The point is taken by value because VSTGUI's mouse handlers want a modifiable CPoint, which
    // the temporary returned by on() could not be. The event goes straight to the keyboard, so no
    // parent view decides who receives it.
    static void press(Znt::CustomKeyboard& board, CPoint where, int32_t buttons = kLButton)
    {
        board.onMouseDown(where, CButtonState(buttons));
    }
    static void release(Znt::CustomKeyboard& board, CPoint where, int32_t buttons = kLButton)
    {
        board.onMouseUp(where, CButtonState(buttons));
    }
};

TEST_F(KeyboardItemTest, ThirteenKeysFromMiddleCHaveBlackKeysOnTheSharps)
{
    Znt::CustomKeyboard& board = keyboard();
    // This stops the test on a wrong count, since the loop below asks for a key for each note from
    // 60 to 72.
    ASSERT_EQ(board.getNumKeys(), 13);
    std::vector<int> black;
    for (int note = 60; note <= 72; ++note)
    {
        auto* key = dynamic_cast<Znt::CustomMidiKey*>(board.getKey(note));
        ASSERT_NE(key, nullptr) << note;
        EXPECT_EQ(key->getTag(), note);
        // The qualified call picks CustomPanelItem's own getClassName, which gives the skin entry
        // the key was built from. That entry is how the test tells black keys from white.
        if (key->Tamber::CustomPanelItem::getClassName() == "kb.blackKey")
            black.push_back(note);
        else
            EXPECT_EQ(key->Tamber::CustomPanelItem::getClassName(), "kb.whiteKey") << note;
    }
    EXPECT_EQ(black, (std::vector<int>{61, 63, 66, 68, 70}));
    EXPECT_EQ(board.getViewSize().left, 10);
    EXPECT_EQ(board.getViewSize().top, 100);
    // The left edge is 19 and not 20, so white keys do not simply sit at multiples of their
    // bitmap's width. The width itself stays 10 (29 - 19).
    EXPECT_EQ(board.getKey(64)->getViewSize(), CRect(19, 0, 29, 40)) << "the third white key";
}

TEST_F(KeyboardItemTest, AClickOnAKeyPlaysItsNoteToTheHostAndTheReleaseEndsIt)
{
    Znt::CustomKeyboard& board = keyboard();
    // White keys are listed in note order, 60, 62, 64, so index 2 is the key pressed below.
    run("var log = []; var key = window.getControls('kb.whiteKey')[2];"
        "key.whenSet = function() { log.push('set ' + this.value); };"
        "key.whenUnset = function() { log.push('unset'); }; key.whenChanged = function() { log.push('changed'); };");
    press(board, on(board, 64));
    EXPECT_EQ(sent, std::vector<std::string>{"note 64 100 255 host"});
    EXPECT_EQ(board.getKey(64)->getValue(), 1.0f) << "the pressed frame";
    release(board, on(board, 64));
    EXPECT_EQ(sent, (std::vector<std::string>{"note 64 100 255 host", "note 64 0 255 host"}));
    EXPECT_EQ(board.getKey(64)->getValue(), 0.0f);
    // The order is part of the contract: whenSet already sees the value 1, and whenChanged follows
    // both whenSet and whenUnset.
    EXPECT_EQ(run("log.join(',')"), "set 1,changed,unset,changed");
}

TEST_F(KeyboardItemTest, SlidingFromOneKeyToTheNextReleasesTheFirstThenPlaysTheSecond)
{
    Znt::CustomKeyboard& board = keyboard();
    press(board, on(board, 60));
    CPoint next = on(board, 62);
    // Moving with the left button held is what makes this a slide. The keyboard has to notice that
    // the point left key 60 without having received a mouse up.
    board.onMouseMoved(next, CButtonState(kLButton));
    release(board, on(board, 62));
    // The off of 60 must come before the on of 62, so the two notes do not overlap at the host.
    // The last entry comes from the mouse up over 62.
    EXPECT_EQ(sent, (std::vector<std::string>{"note 60 100 255 host", "note 60 0 255 host", "note 62 100 255 host",
                                              "note 62 0 255 host"}));
}

TEST_F(KeyboardItemTest, AShiftClickLatchesTheKeyUntilTheNextPlainClick)
{
    Znt::CustomKeyboard& board = keyboard();
    press(board, on(board, 65), kLButton | kShift);
    // Shift is held on the release too, and no note off follows: the host still has the note
    // sounding and the key keeps its pressed frame.
    release(board, on(board, 65), kLButton | kShift);
    EXPECT_EQ(sent, std::vector<std::string>{"note 65 100 255 host"});
    EXPECT_EQ(board.getKey(65)->getValue(), 1.0f) << "it stays down";
    press(board, on(board, 65));
    release(board, on(board, 65));
    // The plain click on the latched key sends a second note on, with no off in between, and its
    // release sends the single off that ends the latch.
    EXPECT_EQ(sent, (std::vector<std::string>{"note 65 100 255 host", "note 65 100 255 host", "note 65 0 255 host"}));
}

TEST_F(KeyboardItemTest, ARightClickPlaysNothingAndSetsNothing)
{
    Znt::CustomKeyboard& board = keyboard();
    run("var log = []; var key = window.getControls('kb.whiteKey')[0];"
        "key.whenSet = function() { log.push('set'); }; key.whenRightClick = function() { log.push('right'); };");
    press(board, on(board, 60), kRButton);
    release(board, on(board, 60), kRButton);
    EXPECT_TRUE(sent.empty());
    // The right click reaches the key's whenRightClick, but neither the key's value nor the host
    // is touched.
    EXPECT_EQ(run("log.join(',')"), "right");
}

TEST_F(KeyboardItemTest, ShowingANoteMovesItsKeyAndWithNotifyNotesTellsTheScript)
{
    Znt::CustomKeyboard& board = keyboard();
    run("var heard = []; kb.whenNoteOn = function(n) { heard.push('on ' + n); };"
        "kb.whenNoteOff = function(n) { heard.push('off ' + n); };");
    board.setKeyState(60, true);
    EXPECT_EQ(board.getKey(60)->getValue(), 1.0f);
    // notifyNotes is false by default, so the key moved while the script heard nothing.
    EXPECT_EQ(run("heard.length + ' ' + kb.notifyNotes"), "0 false");
    run("kb.notifyNotes = true;");
    board.setKeyState(60, false);
    // Note 10 lies outside 60 to 72, so there is no key to move.
    board.setKeyState(10, true);
    EXPECT_EQ(board.getKey(60)->getValue(), 0.0f);
    EXPECT_EQ(run("heard.join(',')"), "off 60,on 10") << "a note without a key is still told";
    EXPECT_TRUE(sent.empty()) << "showing sends nothing";
    // The property takes a real boolean only: the number 1 is refused with an error and not
    // converted to true.
    EXPECT_NE(errorOf("kb.notifyNotes = 1;").find("expected bool"), std::string::npos);
}

TEST_F(KeyboardItemTest, FindPadByNoteAnswersWhatTheEnginesListenersWrite)
{
    keyboard();
    // With no listener on the query, the answer stays an empty string and no error is raised.
    EXPECT_EQ(run("kb.findPadByNote(36)"), "");
    picoevents::ScopedCallbacksHolder pads;
    // The query passes its arguments by reference and a listener replies by writing to answer.
    // Leaving it alone means "not mine", which is why note 38 gives nothing after the bar below.
    pads.subscribe(engine.events.padByNoteQuery, [](std::uint8_t& note, std::string& answer) {
        if (note == 36)
            answer = "Kick";
    });
    EXPECT_EQ(run("kb.findPadByNote(36) + '|' + kb.findPadByNote(38)"), "Kick|");
    EXPECT_NE(errorOf("kb.findPadByNote('x');").find("expected int32_t"), std::string::npos);
}

TEST_F(KeyboardItemTest, AKeyboardNeverPlacedPlaysNothing)
{
    // This keyboard is made in C++ and put in a plain container, not added by a script through
    // window.addView. It still has its keys, so the click below does land on one.
    auto* board = new Znt::CustomKeyboard("kb");
    auto* holder = new CViewContainer(CRect(0, 0, 300, 300));
    holder->addView(board);
    showRoot();
    frontEnd->addView(holder);
    ASSERT_GT(board->getNumKeys(), 0);
    CPoint where = on(*board, board->getFirstNote());
    press(*board, where);
    release(*board, where);
    EXPECT_TRUE(sent.empty());
}

TEST_F(KeyboardItemTest, OffsetsAreScaledAndTruncatedAndKeysStayWithinTheMidiNotes)
{
    // The scale must be set before the keyboards are made. At 1.5 the black key offset of 3
    // becomes 4.5 and is cut to 4, while the spacing of 2 becomes exactly 3.
    Tamber::GuiProperties::setScale({}, 1.5f);
    Znt::CustomKeyboard& wide = keyboard("wide");
    EXPECT_EQ(wide.getBlackKeyOffset(), 4);
    EXPECT_EQ(wide.getWhiteKeySpacing(), 3);

    Znt::CustomKeyboard& low = keyboard("low");
    EXPECT_EQ(low.getFirstNote(), 0) << "no key below note 0";
    // Raising the first note from -5 to 0 does not shorten the keyboard: it still has its 8 keys,
    // now notes 0 to 7.
    EXPECT_EQ(low.getNumKeys(), 8);
    Znt::CustomKeyboard& high = keyboard("high");
    EXPECT_EQ(high.getFirstNote(), 120);
    // At the top the count gives way instead: 120 to 127 is 8 keys of the 20 asked for.
    EXPECT_EQ(high.getNumKeys(), 8) << "no key above note 127";
    press(high, on(high, 127));
    release(high, on(high, 127));
    EXPECT_EQ(sent, (std::vector<std::string>{"note 127 100 255 host", "note 127 0 255 host"}));
}

TEST_F(KeyboardItemTest, AKeyboardDestroyedWithKeysDownReleasesEachFirst)
{
    Znt::CustomKeyboard& board = keyboard();
    press(board, on(board, 60), kLButton | kShift);
    release(board, on(board, 60), kLButton | kShift);
    // A plain press on another key does not end the latch on 60, so two keys are down for
    // different reasons: 60 latched, 64 held by the mouse.
    press(board, on(board, 64));
    // Clearing the log leaves only what the destruction itself sends.
    sent.clear();
    run("kb.destroy();");
    tick();
    // Both notes are released, in ascending order here. Without this the host would keep them
    // sounding with no key left to end them. The board reference is not used after the destroy.
    EXPECT_EQ(sent, (std::vector<std::string>{"note 60 0 255 host", "note 64 0 255 host"}));
}

TEST_F(KeyboardItemTest, ARadioKeyPlaysWhenPressedAndClearsItsGroupWithoutReleasingItsNote)
{
    Znt::CustomKeyboard& board = keyboard("radio");
    run("var log = []; var keys = window.getControls('radio.whiteKey');"
        "keys[0].whenUnset = function() { log.push('unset 60'); };");
    press(board, on(board, 60));
    release(board, on(board, 60));
    EXPECT_EQ(sent, std::vector<std::string>{"note 60 100 255 host"}) << "the release sends nothing";
    EXPECT_EQ(board.getKey(60)->getValue(), 1.0f);
    press(board, on(board, 62));
    release(board, on(board, 62));
    // Neither note gets an off: selecting 62 resets key 60 on screen and runs its whenUnset, but
    // the host is told only about presses.
    EXPECT_EQ(sent, (std::vector<std::string>{"note 60 100 255 host", "note 62 100 255 host"}));
    EXPECT_EQ(board.getKey(60)->getValue(), 0.0f) << "the group's other key is cleared";
    EXPECT_EQ(run("log.join(',')"), "unset 60");
}

} // namespace
