#pragma once

#include "platform/gui/CFrame.h"
#include "platform/gui/CNewFileSelector.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/IPlatformFrame.h"
#include "platform/gui/IPlatformTextEdit.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GuiTest {

// A native text field that tests type into: each call acts as the user would.
class FakeTextEdit final : public VSTGUI::IPlatformTextEdit
{
public:
    explicit FakeTextEdit(VSTGUI::IPlatformTextEditCallback& callback, FakeTextEdit*& open)
        : place(callback.platformGetSize()), callback_(callback), open_(open), text_(callback.platformGetText())
    {
        open_ = this;
    }
    ~FakeTextEdit() override
    {
        if (open_ == this)
            open_ = nullptr;
    }

    std::string getText() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void updateLook() override { place = callback_.platformGetSize(); }

    /** Types text at the end, one character at a time. */
    void type(const std::string& text)
    {
        for (char c : text)
        {
            text_ += c;
            callback_.platformTextDidChange();
            if (open_ != this)
                return;
        }
    }
    void pressReturn() { callback_.platformLooseFocus(true); }
    void pressEscape() { callback_.platformLooseFocus(false); }
    void clickElsewhere() { callback_.platformLooseFocus(false); }

    /** Where the field was placed (frame coordinates). */
    VSTGUI::CRect place;

private:
    VSTGUI::IPlatformTextEditCallback& callback_;
    FakeTextEdit*& open_;
    std::string text_;
};

/** What a test's file dialog answers for one run. */
struct FakeDialogAnswer
{
    VSTGUI::CNewFileSelector::RunResult result = VSTGUI::CNewFileSelector::RunResult::cancelled;
    std::vector<std::string> paths;
};

/** What a file dialog was asked to show. */
struct FakeDialogRequest
{
    int32_t style = 0;
    std::string title;
    std::string initialDirectory;
    std::string defaultSaveName;
    std::vector<VSTGUI::CFileExtension> extensions;
    bool multiple = false;
};

// A file dialog that answers from a list the test filled (cancelled when it is empty).
class FakeFileSelector final : public VSTGUI::CNewFileSelector
{
public:
    FakeFileSelector(VSTGUI::CFrame* frame, Style style, std::deque<FakeDialogAnswer>& answers,
                     std::vector<FakeDialogRequest>& requests)
        : CNewFileSelector(frame, style), answers_(answers), requests_(requests)
    {
    }

protected:
    RunResult runModalInternal() override
    {
        requests_.push_back({style_, title_, initialDirectory_, defaultSaveName_, extensions_, multiple_});
        if (answers_.empty())
            return RunResult::cancelled;
        FakeDialogAnswer answer = answers_.front();
        answers_.pop_front();
        result_ = answer.paths;
        return answer.result;
    }

private:
    std::deque<FakeDialogAnswer>& answers_;
    std::vector<FakeDialogRequest>& requests_;
};

/** The item of a shown menu reached through titles (submenu titles first); nothing when one is missing. */
inline VSTGUI::PlatformOptionMenuResult chooseByTitles(VSTGUI::COptionMenu& menu,
                                                       const std::vector<std::string>& titles)
{
    VSTGUI::COptionMenu* current = &menu;
    for (size_t t = 0; t < titles.size(); ++t)
    {
        for (int32_t i = 0; i < current->getNbEntries(); ++i)
        {
            VSTGUI::CMenuItem* item = current->getEntry(i);
            if (item->getTitle() != titles[t])
                continue;
            if (t + 1 == titles.size())
                return VSTGUI::PlatformOptionMenuResult{current, i};
            current = item->getSubmenu();
            break;
        }
    }
    return VSTGUI::PlatformOptionMenuResult{};
}

// A window for frames in tests: menus choose what chooseInMenu answers, text fields
// are FakeTextEdits, file dialogs answer from dialogAnswers. The state lives in a
// shared record, so the test keeps it after handing the window to the frame.
class FakePlatformFrame final : public VSTGUI::IPlatformFrame
{
public:
    struct State
    {
        /** Picks the choice of a shown menu; none when unset. */
        std::function<VSTGUI::PlatformOptionMenuResult(VSTGUI::COptionMenu&, const VSTGUI::CPoint&)> chooseInMenu;
        int menusShown = 0;
        FakeTextEdit* openTextEdit = nullptr;
        int textEditsMade = 0;
        bool hasFileDialogs = true;
        std::deque<FakeDialogAnswer> dialogAnswers;
        std::vector<FakeDialogRequest> dialogRequests;
    };

    explicit FakePlatformFrame(std::shared_ptr<State> state) : state_(std::move(state)) {}

    /** Opens frame with a fake window and answers its state. */
    static std::shared_ptr<State> openOn(VSTGUI::CFrame& frame)
    {
        auto state = std::make_shared<State>();
        frame.open(std::make_unique<FakePlatformFrame>(state));
        return state;
    }

    void invalidRect(const VSTGUI::CRect&) override {}
    void setSize(const VSTGUI::CRect&) override {}
    void setCursor(VSTGUI::CCursorType) override {}
    std::string getClipboardText() const override { return clipboard_; }
    void setClipboardText(const std::string& text) override { clipboard_ = text; }

    VSTGUI::PlatformOptionMenuResult popupMenu(VSTGUI::COptionMenu& menu, const VSTGUI::CPoint& where) override
    {
        ++state_->menusShown;
        return state_->chooseInMenu ? state_->chooseInMenu(menu, where) : VSTGUI::PlatformOptionMenuResult{};
    }
    std::unique_ptr<VSTGUI::IPlatformTextEdit> createTextEdit(VSTGUI::IPlatformTextEditCallback& callback) override
    {
        ++state_->textEditsMade;
        return std::make_unique<FakeTextEdit>(callback, state_->openTextEdit);
    }
    VSTGUI::CNewFileSelector* createFileSelector(int32_t style) override
    {
        if (!state_->hasFileDialogs)
            return nullptr;
        return new FakeFileSelector(nullptr, static_cast<VSTGUI::CNewFileSelector::Style>(style), state_->dialogAnswers,
                                    state_->dialogRequests);
    }

private:
    std::shared_ptr<State> state_;
    std::string clipboard_;
};

} // namespace GuiTest
