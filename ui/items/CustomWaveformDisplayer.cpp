/*
 * Draws a waveform curve with its overlays in a skinned box, and lets scripts choose, scroll, zoom
 * and edit the data. Samples flow from provider_ through channelView_, which sets the channel
 * count, into adapter_, which maps curve points to samples by a first point and a step. rebind
 * replaces the provider when the source, index, state or attachment changes. channelView_ only
 * borrows the provider, so its source is cleared before provider_ is reset. Box and curve are kept
 * as a picture that must be dropped when they change; overlays need only a redraw.
 */
#include "ui/items/CustomWaveformDisplayer.h"

#include "framework/display/SampleRingProvider.h"
#include "framework/singletons/Executionner.h"
#include "platform/gui/CButtonState.h"
#include "ui/items/ItemEngineAccess.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <type_traits>

namespace Znt {

using namespace VSTGUI;
using Tamber::GuiProperties;

namespace {

const CColor transparentWhite{255, 255, 255, 0};

// One record per class and variant, kept until the teardown registry runs.
struct WaveformCurveLooks
{
    std::map<std::string, std::unique_ptr<CustomWaveformDisplayer::CustomCurveDisplayerProperties>> looks;
};

double scaledWidth(double width)
{
    // Skin widths are unscaled: a width of 1 at a GUI scale of 2 draws 2 wide.
    return width * GuiProperties::getScale();
}

// A float count of points truncated toward zero; nothing below 0 (or no number), so
// every window starts inside or at the end of the data.
uint64_t firstPointOf(float product)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up at 0.
    if (!(product > 0.0f))
        return 0;
    // Converting a float beyond the integer's range is undefined, so large values are capped
    // first. Half the maximum leaves room to add a point index without wrapping.
    if (product >= 9.0e18f)
        return std::numeric_limits<uint64_t>::max() / 2;
    return static_cast<uint64_t>(product);
}

} // namespace

CustomWaveformDisplayer::CustomCurveDisplayerProperties::CustomCurveDisplayerProperties(
    const Tamber::CustomPanelItem& item, const char* variant)
{
    // A variant's key falls back to the plain key, so that a skin giving no ".hover" keys
    // keeps its curve under the pointer.
    const auto look = [&](const char* key, auto fallback) {
        using T = decltype(fallback);
        // The fallback's type picks the getter at compile time, so the literals below matter:
        // int32_t{1} reads an integer key and 1.0f a float key. A type not listed here is read as
        // a bool.
        if constexpr (std::is_same_v<T, CColor>)
            return item.getVariantColor(key, item.getColor(key, fallback), variant);
        else if constexpr (std::is_same_v<T, int32_t>)
            return item.getVariantInt(key, item.getInt(key, fallback), variant);
        else if constexpr (std::is_same_v<T, float>)
            return item.getVariantFloat(key, item.getFloat(key, fallback), variant);
        else if constexpr (std::is_same_v<T, CPoint>)
            return item.getVariantPoint(key, item.getPoint(key, fallback), variant);
        else
            return item.getVariantBool(key, item.getBool(key, fallback), variant);
    };
    // The default has an alpha of 0, so a colour missing from the skin leaves its part invisible.
    curveColor = look("curveColor", transparentWhite);
    fillColor = look("fillColor", transparentWhite);
    fillColorGradientEnd = look("fillColorGradientEnd", transparentWhite);
    // Read by the plain key alone, unlike the values taken through look, so this setting is the
    // same in every variant.
    fillWithGradient = item.getBool("fillWithGradient", false);
    uniformGradient = item.getBool("uniformGradient", false);
    gradientRandomization = item.getFloat("gradientRandomization", 0.0f);
    curveLineWidth = scaledWidth(look("curveLineWidth", int32_t{1}));
    horizontalAxisColor = look("horizontalAxisColor", transparentWhite);
    horizontalAxisValue = look("horizontalAxisValue", 0.0f);
    verticalAxisColor = look("verticalAxisColor", transparentWhite);
    verticalAxisValue = look("verticalAxisValue", 0.0f);
    axisLineWidth = scaledWidth(look("axisLineWidth", int32_t{1}));
    // Fixed here; the play head that draw paints uses the item's own playHeadColor_ instead.
    playHeadColor = CColor{255, 255, 255, 255};
    gridLineWidth = scaledWidth(look("gridLineWidth", 1.0f));
    gridSize = look("gridSize", CPoint());
    gridColor = look("gridColor", transparentWhite);
    drawGridFrame = look("drawGridFrame", false);
    drawAntialiased = item.getBool("drawAntialiased", false);
}

CustomWaveformDisplayer::CustomWaveformDisplayer(const std::string& className)
    : CustomZntItemWithStateWatch<CustomWaveformView>(className, -1)
{
    // The item's own curves never change by themselves.
    setDataVersion(1);
    // The adapter is tied to channelView_ once. Later bindings swap only the provider behind
    // channelView_, so the adapter never needs to be pointed elsewhere.
    adapter_.setSource(&channelView_);
}

CustomWaveformDisplayer::~CustomWaveformDisplayer()
{
    // The borrowed pointer goes first, so that channelView_ never refers to a destroyed provider.
    channelView_.setSource(nullptr);
    provider_.reset();
}

CView* CustomWaveformDisplayer::init(const picojson::value& json, const std::string& text, const std::string& className,
                                     Tamber::CustomPluginUI* root)
{
    CustomZntItemWithStateWatch<CustomWaveformView>::init(json, text, className, root);
    const CRect rect = getRect();
    setViewSize(rect, true);
    setMouseableArea(rect);
    // Needs the view size set above, which is the default for the canvas.
    readCanvas();
    activeAreaColor_ = getColor("activeAreaColor", transparentWhite);
    setDirty(true);
    nameFont_ = getVariantFont("waveformName.font", Tamber::VARIANT_NONE);
    nameRect_ = GuiProperties::getRect(className_, "waveformName", CRect());
    // The skin gives the name's rectangle relative to the item: a left edge of 5 in an item at 100
    // becomes 105.
    nameRect_.offset(rect.left, rect.top);
    playHeadColor_ = getColor("playHeadColor", transparentWhite);
    nameColor_ = getColor("waveformName.color", transparentWhite);
    nameAlign_ = GuiProperties::getTextAlignment(className_, "waveformName.align", kLeftText);
    forceMonoDisplay_ = getBool("forceMonoDisplay", false);
    drawPositiveAndNegativePeaks_ = getBool("drawPositiveAndNegativePeaks", true);
    setPersistenceAmount(getFloat("persistenceAmount", 0.0f));
    return this;
}

void CustomWaveformDisplayer::readCanvas()
{
    const CRect view = getViewSize();
    const CRect canvas =
        GuiProperties::getRect(className_, "canvasSize", CRect(0.0, 0.0, view.getWidth(), view.getHeight()));
    const CPoint offset = getPoint("offset", CPoint());
    // The offset shrinks the canvas on both sides. A canvas of 200 by 100 with an offset of 10,5
    // gives the curve area 10,5 to 190,95, relative to the item's corner.
    setCurveArea(canvas.left + offset.x, canvas.top + offset.y, canvas.right - offset.x, canvas.bottom - offset.y);
}

// An empty name means that the item is its own source and hands out rings for scripts to fill.
// "Instrument" and any other name are looked up in the engine, so the result is null without an
// engine and callers must test it.
Tamber::ISampleDataProviderInterface* CustomWaveformDisplayer::getSource()
{
    if (sampleSource_.empty())
        return this;
    FrontEndEngine* engine = engineOf(*this);
    if (engine == nullptr)
        return nullptr;
    if (sampleSource_ == "Instrument")
        return engine->getInstrumentCurveSource();
    return engine->findModuleCurveSource(sampleSource_);
}

void CustomWaveformDisplayer::updateProvider()
{
    // The old provider goes before anything else is decided, so a detached item or an index out of
    // range ends with no provider rather than a stale one.
    channelView_.setSource(nullptr);
    provider_.reset();
    if (!isAttached())
        return;
    Tamber::ISampleDataProviderInterface* source = getSource();
    if (source != nullptr && currentWaveform_ >= 0 && currentWaveform_ < source->getNumWaveforms())
    {
        provider_ = source->getWaveformProvider(currentWaveform_, getNumPoints(), 1);
        nameText_ = source->getWaveformName(currentWaveform_);
        channelView_.setSource(provider_.get());
        // One channel is also the count when the source returned no provider.
        channelView_.setChannelCount(forceMonoDisplay_ || !provider_ ? 1 : provider_->getNumChannels());
        // A new binding starts again at the first point, with a step computed for the new number
        // of samples, so an earlier scroll position does not carry over.
        adapter_.setFirstPoint(0);
        adapter_.setStep(Tamber::SampleDisplayAdapter::stepFor(channelView_.getNumSamples(), adapter_.getNumPoints()));
    }
    // The provider's kind sets the default range: ZeroToOne gives 0 to 1, MinusOneToZero gives -1
    // to 0, and anything else, or no provider, gives -1 to 1. The skin's "minY" and "maxY"
    // override either end.
    const int kind = provider_ ? provider_->getValueKind() : Tamber::SampleProvider::MinusOneToOne;
    minValue_ = getFloat("minY", provider_ && kind == Tamber::SampleProvider::ZeroToOne ? 0.0f : -1.0f);
    maxValue_ = getFloat("maxY", provider_ && kind == Tamber::SampleProvider::MinusOneToZero ? 0.0f : 1.0f);
}

void CustomWaveformDisplayer::rebind()
{
    // The active area is computed from the adapter's step and first point, so it has to follow
    // updateProvider.
    updateProvider();
    updateActiveArea();
    redrawCurve();
}

void CustomWaveformDisplayer::redrawCurve()
{
    // Both calls are needed: marking the view dirty alone would paint the kept picture again with
    // the old curve.
    dropCachedImage();
    setDirty(true);
}

void CustomWaveformDisplayer::refresh()
{
    Tamber::ISampleDataProviderInterface* source = provider_ ? getSource() : nullptr;
    if (source != nullptr)
    {
        // Passes the source's current version to the provider before the redraw. With no provider
        // or no source only the base refresh runs.
        provider_->updateDataVersion(source->getDataVersion());
        redrawCurve();
    }
    CustomPanelItem::refresh();
}

bool CustomWaveformDisplayer::attached(CView* parent)
{
    const bool result = CustomZntItemWithStateWatch<CustomWaveformView>::attached(parent);
    // The canvas comes before getNumPoints, which takes its count from the curve area's width.
    readCanvas();
    const auto points = static_cast<uint64_t>(getNumPoints());
    // The point count is set here because updateProvider uses the adapter's count without setting
    // it. The first point and step are set too, since a kept ring skips rebind below.
    adapter_.setNumPoints(points);
    adapter_.setFirstPoint(0);
    adapter_.setStep(Tamber::SampleDisplayAdapter::stepFor(channelView_.getNumSamples(), points));
    // A ring the script bound and filled from "whenAttached" stays.
    if (!(provider_ && sampleSource_.empty()))
        rebind();
    return result;
}

bool CustomWaveformDisplayer::removed(CView* parent)
{
    const bool result = CustomZntItemWithStateWatch<CustomWaveformView>::removed(parent);
    // The base has detached the view by now, so updateProvider drops the provider and asks for no
    // other.
    rebind();
    return result;
}

void CustomWaveformDisplayer::onStateChanged()
{
    rebind();
}

void CustomWaveformDisplayer::onStateAboutToChange()
{
    // The provider is dropped while the old state still exists, so nothing reads its data during
    // the change. Until onStateChanged binds again, drawContent leaves the curve out.
    channelView_.setSource(nullptr);
    provider_.reset();
}

int CustomWaveformDisplayer::getNumWaveforms()
{
    // The count of the item's own waveforms comes from the skin. At the default of 0 no index is
    // in range, so updateProvider binds no ring.
    return getInt("numWaveforms", 0);
}

std::unique_ptr<Tamber::SampleProvider> CustomWaveformDisplayer::getWaveformProvider(int, int size, int)
{
    // updateProvider passes the number of curve points as size, giving one sample per point. The
    // index is ignored: each call makes a separate ring.
    return std::make_unique<Tamber::SampleRingProvider>(size > 0 ? static_cast<uint64_t>(size) : 0u);
}

std::string CustomWaveformDisplayer::getWaveformName(int)
{
    return {};
}

// Drawing -------------------------------------------------------------------------------------------

const Tamber::ICurveDisplayer::ICurveDisplayerProperties* CustomWaveformDisplayer::getCurveProperties(
    const char* variant) const
{
    // Items of the same class and variant share one record, filled from whichever item asks first.
    // The map holds it by pointer, so the returned address stays valid as other entries are added.
    auto& looks = Tamber::Singleton<WaveformCurveLooks>::getInstance()->looks;
    auto& entry = looks[className_ + (variant != nullptr ? variant : Tamber::VARIANT_NONE) + "icp"];
    if (!entry)
        entry = std::make_unique<CustomCurveDisplayerProperties>(*this,
                                                                 variant != nullptr ? variant : Tamber::VARIANT_NONE);
    return entry.get();
}

const char* CustomWaveformDisplayer::getVariant() const
{
    // A variant named by a script wins over value and pointer. After that only a value of exactly
    // 1 counts as selected; 0.5 looks the same as 0.
    if (!getVariantText().empty())
        return getVariantText().c_str();
    if (CustomWaveformView::getValue() == 1.0f)
        return hovered_ ? Tamber::VARIANT_SELECTED_HOVER : Tamber::VARIANT_SELECTED;
    return hovered_ ? Tamber::VARIANT_HOVER : Tamber::VARIANT_NONE;
}

void CustomWaveformDisplayer::setValue(float value)
{
    CustomWaveformView::setValue(value);
    // The value can switch the variant between plain and selected, so the kept picture is no
    // longer right.
    redrawCurve();
}

int CustomWaveformDisplayer::getNumPoints() const
{
    // One curve point per whole pixel column: a width of 180.7 gives 180 points. An empty,
    // inverted or NaN width gives 0.
    const double columns = std::trunc(right_ - left_);
    return columns > 0.0 ? static_cast<int>(std::min(columns, static_cast<double>(std::numeric_limits<int>::max())))
                         : 0;
}

bool CustomWaveformDisplayer::drawsPositiveAndNegativePeaks()
{
    // Separate peaks are drawn only for data that spans both signs; one-sided data gets a single
    // curve.
    return drawPositiveAndNegativePeaks_ && provider_ &&
           provider_->getValueKind() == Tamber::SampleProvider::MinusOneToOne;
}

void CustomWaveformDisplayer::drawChannel(CDrawContext* context, const ICurveDisplayerProperties& properties)
{
    if (!drawsPositiveAndNegativePeaks())
    {
        drawCurve(context, properties);
        return;
    }
    // 0 draws the positive peaks, 1 the negative ones and 2 both, in two passes over the same
    // channel. The selection must precede each pass, because the curve reads its samples through
    // the adapter.
    const int polarity = adapter_.getValueKind();
    if (polarity == 0 || polarity == 2)
    {
        adapter_.selectPeaks(Tamber::SampleProvider::PositivePeaks);
        drawCurve(context, properties);
    }
    if (polarity == 1 || polarity == 2)
    {
        adapter_.selectPeaks(Tamber::SampleProvider::NegativePeaks);
        drawCurve(context, properties);
    }
}

void CustomWaveformDisplayer::drawContent(CDrawContext* context)
{
    // The box first: the curve is drawn over its background, border and text.
    CustomWaveformView::drawContent(context);
    const ICurveDisplayerProperties* properties = getCurveProperties(getVariant());
    if (properties == nullptr || !provider_)
        return;
    channels_ = channelView_.getNumChannels();
    // The loop counts in a member because transformValue reads channel_ and channels_ to find the
    // band being drawn.
    for (channel_ = 0; channel_ < channels_; ++channel_)
    {
        adapter_.setChannel(channel_);
        drawChannel(context, *properties);
    }
    channel_ = 0;
}

float CustomWaveformDisplayer::transformValue(float value)
{
    if (channels_ <= 1)
        return value;
    // Squeezes a value into its channel's band. With two channels and a range of -1 to 1, the
    // value 0 has h = 0.5: channel 0 gives (0.5 + 1) / 2 = 0.75 and so 0.5, channel 1 gives 0.25
    // and so -0.5. Channel 0 thus takes the upper half. An empty range gives h = 0 instead of a
    // division by zero.
    const float range = maxValue_ - minValue_;
    const float h = range != 0.0f ? (value - minValue_) / range : 0.0f;
    return minValue_ + ((h + 1.0f - static_cast<float>(channel_)) / static_cast<float>(channels_)) * range;
}

void CustomWaveformDisplayer::draw(CDrawContext* context)
{
    // The kept picture holds the box and the curve of one variant: when the pointer
    // came or went, or a script named another variant, it is drawn again.
    const char* variant = getVariant();
    if (pictureVariant_ != variant)
    {
        dropCachedImage();
        pictureVariant_ = variant;
    }
    CustomWaveformView::draw(context);
    // The overlays below belong to the whole item, and with a count of 1 transformValue returns
    // values unchanged.
    channels_ = 1;
    const auto points = static_cast<int64_t>(adapter_.getNumPoints());
    if (activeAreaVisible_ && activeAreaEndNorm_ > activeAreaStartNorm_ && activeAreaColor_ != transparentWhite)
    {
        context->setFillColor(activeAreaColor_);
        fillRange(context, activeAreaStartNorm_, maxValue_, activeAreaEndNorm_, minValue_, 0.0);
    }
    if (nameColor_ != transparentWhite)
    {
        context->setFontColor(nameColor_);
        if (nameFont_)
            context->setFont(nameFont_.get());
        context->drawString(nameText_, nameRect_, static_cast<CHoriTxtAlign>(nameAlign_), true);
    }
    if (playHeadColor_ != transparentWhite)
    {
        // Converts a sample position to a point in the window: position 1000 with step 4 and first
        // point 50 gives 250 - 50 = 200.
        const float at =
            static_cast<float>(playHead_) / adapter_.getStep() - static_cast<float>(adapter_.getFirstPoint());
        const auto x = static_cast<int64_t>(at);
        // The test is on at and not on x, because -0.5 would truncate to 0 and show a play head
        // lying left of the window.
        if (at >= 0.0f && x < points)
        {
            const CRect view = getViewSize();
            context->setFrameColor(playHeadColor_);
            context->setLineStyle(kLineOnOffDash);
            // Through the middle of the pixel column, so the dashes cover it whole.
            const double column = std::round(view.left + static_cast<double>(x)) + 0.5;
            context->drawLine(CPoint(column, std::round(view.top)), CPoint(column, std::round(view.bottom)));
            // The line style stays with the context, so the dashes are undone for whatever draws
            // next.
            context->setLineStyle(kLineSolid);
        }
    }
    setDirty(false);
}

float CustomWaveformDisplayer::ownSample(float fraction)
{
    if (!provider_)
        return 0.0f;
    const auto points = static_cast<float>(adapter_.getNumPoints());
    // Maps 0 to the first point and 1 to the last, not one past it: with 101 points, 0.5 reads
    // point 50.
    const float at = (points - 1.0f) * fraction;
    return at >= 0.0f ? adapter_.getSample(static_cast<uint64_t>(at)) : 0.0f;
}

float CustomWaveformDisplayer::getValue(float fraction)
{
    Tamber::ISampleDataProviderInterface* source = getSource();
    if (source == nullptr || !source->isDeforming())
        return ownSample(fraction);
    // The deforming source gets a function that reads the plain curve at whatever fraction it
    // needs, and answers the deformed value.
    return source->getDeformedValue([this](float x) { return ownSample(x); }, fraction);
}

// Pointer events ----------------------------------------------------------------------------------

namespace {

CPoint curvePoint(const CustomWaveformDisplayer& item, const CPoint& where)
{
    // Event positions share the coordinates of the view's rectangle, while the curve area starts
    // at the item's corner. Script callbacks therefore receive curve values rather than pixels,
    // and true asks for them to be clamped.
    const CPoint local = where - item.getViewSize().getTopLeft();
    return CPoint(item.pixelToX(true, local.x), item.pixelToY(true, local.y));
}

} // namespace

CMouseEventResult CustomWaveformDisplayer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    return dispatchClick(buttons, curvePoint(*this, where)) ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CustomWaveformDisplayer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    return dispatchDrag(buttons, curvePoint(*this, where)) ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CustomWaveformDisplayer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    return dispatchRelease(buttons, curvePoint(*this, where)) ? kMouseEventHandled : kMouseEventNotHandled;
}

// Script members ----------------------------------------------------------------------------------

void CustomWaveformDisplayer::setScroll(float scroll)
{
    scroll_ = scroll;
    const auto samples = static_cast<float>(channelView_.getNumSamples());
    const auto points = static_cast<float>(adapter_.getNumPoints());
    // The scroll is a share of the points outside the window. With 10000 samples, step 10 and 200
    // points, 800 are outside, so 0.5 starts at point 400. When all the data fits, the product is
    // not positive and the window starts at 0.
    adapter_.setFirstPoint(firstPointOf(scroll * (samples / adapter_.getStep() - points)));
    updateActiveArea();
    redrawCurve();
}

void CustomWaveformDisplayer::setZoom(float zoom)
{
    zoom_ = zoom;
    const auto samples = static_cast<float>(channelView_.getNumSamples());
    const auto points = static_cast<float>(adapter_.getNumPoints());
    // The relative position is taken with the old step, before setStep changes it, so that zooming
    // keeps the place in the data.
    const float range = samples / adapter_.getStep() - points;
    const float relative = range != 0.0f ? static_cast<float>(adapter_.getFirstPoint()) / range : 0.0f;
    const float full = points != 0.0f ? samples / points : 0.0f;
    // Blends from the whole waveform at zoom 0 to one sample per point at zoom 1. With 10000
    // samples and 200 points, full is 50 and a zoom of 0.5 gives 25.5.
    float step = (1.0f - zoom) * full + zoom;
    // The step is a divisor, and it comes out as 0 when the zoom is 0 and there are no samples or
    // points.
    if (step == 0.0f)
        step = 1.0f;
    adapter_.setStep(step);
    // With the figures above, a window halfway along restarts at half of 10000 / 25.5 - 200, which
    // is point 96.
    adapter_.setFirstPoint(firstPointOf(std::min(relative, 1.0f) * (samples / step - points)));
    updateActiveArea();
    redrawCurve();
}

void CustomWaveformDisplayer::setScalingFactor(float factor)
{
    setValueScale(factor);
    dropCachedImage();
}

void CustomWaveformDisplayer::setSampleSource(const std::string& name)
{
    sampleSource_ = name;
    // Before the item is attached this binds nothing; attached then uses the name stored here.
    rebind();
}

void CustomWaveformDisplayer::setCurrentWaveform(int32_t index)
{
    // An index out of range is stored as given and leaves the item without a provider until a
    // valid one is set.
    currentWaveform_ = index;
    rebind();
}

int32_t CustomWaveformDisplayer::getSourceNumWaveforms()
{
    Tamber::ISampleDataProviderInterface* source = getSource();
    return source != nullptr ? source->getNumWaveforms() : 0;
}

std::string CustomWaveformDisplayer::getSourceWaveformName(int32_t index)
{
    Tamber::ISampleDataProviderInterface* source = getSource();
    return source != nullptr ? source->getWaveformName(index) : std::string();
}

// Writes the sample alone: the kept picture stays until refresh or another redraw drops it.
void CustomWaveformDisplayer::setProviderSample(int32_t channel, int32_t index, float value)
{
    if (provider_ && channel < provider_->getNumChannels() && index >= 0)
        provider_->setSample(channel, static_cast<uint64_t>(index), value);
}

float CustomWaveformDisplayer::getProviderSample(int32_t channel, int32_t index)
{
    // Past the data or the channels answers 0, never a read outside the provider.
    if (!provider_ || channel < 0 || channel >= provider_->getNumChannels() || index < 0 ||
        static_cast<uint64_t>(index) >= provider_->getNumSamples())
        return 0.0f;
    return provider_->getSample(static_cast<uint64_t>(index));
}

int32_t CustomWaveformDisplayer::shiftProviderSamples()
{
    return provider_ ? provider_->shiftSamples() : 0;
}

void CustomWaveformDisplayer::setActiveAreaStart(uint32_t start)
{
    activeAreaStart_ = start;
    updateActiveArea();
}

void CustomWaveformDisplayer::setActiveAreaEnd(uint32_t end)
{
    activeAreaEnd_ = end;
    updateActiveArea();
}

void CustomWaveformDisplayer::updateActiveArea()
{
    const float step = adapter_.getStep();
    const auto first = static_cast<float>(adapter_.getFirstPoint());
    const auto points = static_cast<int64_t>(adapter_.getNumPoints());
    // Converts sample positions to points of the current window, so scrolling, zooming and
    // rebinding all have to call this again.
    const auto start = static_cast<int64_t>(static_cast<float>(activeAreaStart_) / step - first);
    const auto end = static_cast<int64_t>(static_cast<float>(activeAreaEnd_) / step - first);
    // Hidden only when both ends lie before the window or both lie past it; an area reaching in
    // from either side is still shown.
    activeAreaVisible_ = !(start < 0 && end < 0) && (start < points || end < points);
    if (points != 0)
    {
        // The end point is included, hence the + 1. Samples 1000 to 2000 with step 10, first point
        // 50 and 200 points give points 50 to 150, so the area runs from 0.25 to 151 / 200 =
        // 0.755.
        activeAreaStartNorm_ = static_cast<float>(start) / static_cast<float>(points);
        activeAreaEndNorm_ = static_cast<float>(end + 1) / static_cast<float>(points);
    }
    else
    {
        activeAreaStartNorm_ = 0.0f;
        activeAreaEndNorm_ = 1.0f;
    }
    // The area is painted over the kept picture, which can therefore stay.
    setDirty(true);
}

int32_t CustomWaveformDisplayer::getProviderNumSamples()
{
    return provider_ ? static_cast<int32_t>(provider_->getNumSamples()) : 0;
}

int32_t CustomWaveformDisplayer::toY(float value) const
{
    // Truncates to a whole pixel, so a position of 12.9 is reported as 12.
    return static_cast<int32_t>(yToPixel(value));
}

float CustomWaveformDisplayer::fromY(int32_t y, bool clamp) const
{
    return pixelToY(clamp, y);
}

int32_t CustomWaveformDisplayer::getSourceCurrentDeformer()
{
    Tamber::ISampleDataProviderInterface* source = getSource();
    return source != nullptr ? source->getCurrentDeformer() : 0;
}

void CustomWaveformDisplayer::setSourceCurrentDeformer(int32_t index)
{
    if (Tamber::ISampleDataProviderInterface* source = getSource())
        source->setCurrentDeformer(index);
}

int32_t CustomWaveformDisplayer::getSourceNumDeformers()
{
    Tamber::ISampleDataProviderInterface* source = getSource();
    return source != nullptr ? source->getNumDeformers() : 0;
}

std::string CustomWaveformDisplayer::getSourceDeformerName(int32_t index)
{
    Tamber::ISampleDataProviderInterface* source = getSource();
    return source != nullptr ? source->getDeformerName(index) : std::string();
}

void CustomWaveformDisplayer::sourceDeformStart(float x, float y)
{
    if (Tamber::ISampleDataProviderInterface* source = getSource())
        source->deformStart(x, y);
}

void CustomWaveformDisplayer::sourceDeformMove(float x, float y)
{
    // Redraws only when the source answers true, so a move it reports as changing nothing costs no
    // new picture.
    if (Tamber::ISampleDataProviderInterface* source = getSource(); source != nullptr && source->deformMove(x, y))
        redrawCurve();
}

void CustomWaveformDisplayer::sourceDeformEnd(float x, float y)
{
    if (Tamber::ISampleDataProviderInterface* source = getSource(); source != nullptr && source->deformEnd(x, y))
        redrawCurve();
}

void CustomWaveformDisplayer::setPlayHead(int32_t position)
{
    // An unchanged position asks for no redraw, so a script may set it repeatedly at little cost.
    if (position == playHead_)
        return;
    playHead_ = position;
    // The play head is drawn after the kept picture, so moving it does not require the curve to be
    // drawn again.
    setDirty(true);
}

} // namespace Znt
