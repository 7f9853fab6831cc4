#pragma once

#include "framework/display/ICurveDisplayer.h"
#include "framework/display/ISampleDataProviderInterface.h"
#include "framework/display/SampleChannelProvider.h"
#include "framework/display/SampleDisplayAdapter.h"
#include "platform/gui/CView.h" // before BufferedDrawing.h, which names CView without including it
#include "ui/items/BufferedDrawing.h"
#include "ui/items/CustomEditableVectorBox.h"
#include "ui/items/CustomZntItemWithStateWatch.h"
#include "ui/toolkit/curves/ICurveDisplayerProperties.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Znt {

/** The view under the waveform display: the scripted text box drawn through a kept picture. */
using CustomWaveformView = Tamber::BufferedDrawing<Tamber::CustomEditableVectorBox>;

// The scripted waveform display ("Waveform"): draws a curve that a source publishes
// (an engine module named by "sampleSource", or the item itself when the name is
// empty, whose curve is a ring of points the script writes) over the item class's
// text box (background, border, text). The source's provider is read through one
// channel view and a display adapter (one peak per canvas pixel column, scrolled and
// zoomed by the script); each channel gets its own band. The box and the curve are
// drawn into a kept picture, redrawn on rebinding, scroll, zoom, refresh, deformation
// and a change of variant (hover, value 1, the script's variant); the active area,
// the name and the play head are drawn over it on every draw. Pointer events reach
// the script as curve positions and values.
//
// Threads: the UI thread; the preset handlers run on the thread that loads a preset.
class CustomWaveformDisplayer : public CustomZntItemWithStateWatch<CustomWaveformView>,
                                public Tamber::ICurveDisplayer,
                                public Tamber::ISampleDataProviderInterface
{
public:
    using CustomWaveformView::getValue;

    // The curve-drawing record of one item class and variant, kept for the process.
    struct CustomCurveDisplayerProperties : Tamber::ICurveDisplayer::ICurveDisplayerProperties
    {
        CustomCurveDisplayerProperties(const Tamber::CustomPanelItem& item, const char* variant);
    };

    explicit CustomWaveformDisplayer(const std::string& className);
    ~CustomWaveformDisplayer() override;

    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;
    /** The provider follows its source's version; the picture is drawn again. */
    void refresh() override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    void onStateChanged() override;
    void onStateAboutToChange() override;

    // The item's own source: "numWaveforms" rings of one point per canvas column.
    int getNumWaveforms() override;
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int size, int flag) override;
    std::string getWaveformName(int index) override;

    /** Stores the value and draws the picture again: the value picks the "selected" looks. */
    void setValue(float value) override;
    /** The kept picture, then the active area, the name and the play head. */
    void draw(VSTGUI::CDrawContext* context) override;
    /** The box of the current variant, then the curve of every channel, in its band. */
    void drawContent(VSTGUI::CDrawContext* context) override;
    /** The value at a position 0..1: the source's deformed value while it deforms, else the display point's peak. */
    float getValue(float fraction) override;
    void beginDraw() override { adapter_.restart(); }
    void endDraw() override { adapter_.finish(); }
    /** With several channels, a value moves into its channel's band (channel 0 on top). */
    float transformValue(float value) override;
    /** The script's variant; else "selected" ("selected.hover") at value 1; else the hover rule. */
    const char* getVariant() const override;
    const ICurveDisplayerProperties* getCurveProperties(const char* variant) const;
    /** One point per whole pixel column of the canvas. */
    int getNumPoints() const override;
    VSTGUI::CRect getViewRect() const override { return getViewSize(); }
    float getMinValue() const override { return minValue_; }
    float getMaxValue() const override { return maxValue_; }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

    // Script members ----------------------------------------------------------------------------
    float getScroll() const noexcept { return scroll_; }
    void setScroll(float scroll);
    float getZoom() const noexcept { return zoom_; }
    void setZoom(float zoom);
    void setScalingFactor(float factor);
    const std::string& getSampleSource() const noexcept { return sampleSource_; }
    void setSampleSource(const std::string& name);
    int32_t getCurrentWaveform() const noexcept { return currentWaveform_; }
    void setCurrentWaveform(int32_t index);
    int32_t getSourceNumWaveforms();
    std::string getSourceWaveformName(int32_t index);
    void setProviderSample(int32_t channel, int32_t index, float value);
    float getProviderSample(int32_t channel, int32_t index);
    int32_t shiftProviderSamples();
    uint32_t getActiveAreaStart() const noexcept { return static_cast<uint32_t>(activeAreaStart_); }
    void setActiveAreaStart(uint32_t start);
    uint32_t getActiveAreaEnd() const noexcept { return static_cast<uint32_t>(activeAreaEnd_); }
    void setActiveAreaEnd(uint32_t end);
    int32_t getProviderNumSamples();
    int32_t toY(float value) const;
    float fromY(int32_t y, bool clamp) const;
    int32_t getSourceCurrentDeformer();
    void setSourceCurrentDeformer(int32_t index);
    int32_t getSourceNumDeformers();
    std::string getSourceDeformerName(int32_t index);
    void sourceDeformStart(float x, float y);
    void sourceDeformMove(float x, float y);
    void sourceDeformEnd(float x, float y);
    int32_t getPlayHead() const noexcept { return playHead_; }
    void setPlayHead(int32_t position);

    // State the tests read ---------------------------------------------------------------------
    Tamber::SampleProvider* getProvider() const noexcept { return provider_.get(); }
    Tamber::SampleDisplayAdapter& getAdapter() noexcept { return adapter_; }
    Tamber::SampleChannelProvider& getChannelView() noexcept { return channelView_; }
    bool isActiveAreaVisible() const noexcept { return activeAreaVisible_; }
    float getActiveAreaStartNorm() const noexcept { return activeAreaStartNorm_; }
    float getActiveAreaEndNorm() const noexcept { return activeAreaEndNorm_; }
    /** The source named by "sampleSource" (looked up anew): the item itself for an empty name. */
    Tamber::ISampleDataProviderInterface* getSource();

private:
    /** Drops the provider and, when attached, binds a new one from the source. */
    void updateProvider();
    /** updateProvider, then the active area and a new picture. */
    void rebind();
    void updateActiveArea();
    void readCanvas();
    void redrawCurve();
    /** The display point's value at a position, without the source's deformation. */
    float ownSample(float fraction);
    bool drawsPositiveAndNegativePeaks();
    void drawChannel(VSTGUI::CDrawContext* context, const ICurveDisplayerProperties& properties);

    VSTGUI::CColor activeAreaColor_{255, 255, 255, 0};
    float activeAreaStartNorm_ = 0.0f;
    float activeAreaEndNorm_ = 1.0f;
    bool activeAreaVisible_ = true;
    std::unique_ptr<Tamber::SampleProvider> provider_;
    Tamber::SampleChannelProvider channelView_;
    Tamber::SampleDisplayAdapter adapter_;
    VSTGUI::SharedPointer<VSTGUI::CFontDesc> nameFont_;
    VSTGUI::CRect nameRect_;
    VSTGUI::CColor nameColor_{255, 255, 255, 255};
    VSTGUI::CColor playHeadColor_{255, 255, 255, 255};
    int32_t nameAlign_ = 0;
    std::string nameText_;
    float minValue_ = -1.0f;
    float maxValue_ = 1.0f;
    float scroll_ = 0.0f;
    float zoom_ = 0.0f;
    uint64_t activeAreaStart_ = 0;
    uint64_t activeAreaEnd_ = 0;
    bool forceMonoDisplay_ = false;
    bool drawPositiveAndNegativePeaks_ = true;
    int32_t currentWaveform_ = 0;
    // -1: no play head until a script sets one.
    int32_t playHead_ = -1;
    std::string sampleSource_;
    // The variant the kept picture was drawn in.
    std::string pictureVariant_;
    int channel_ = 0;
    int channels_ = 1;
};

} // namespace Znt
