#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "ui/toolkit/named/BitmapBox.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tamber {

// A bar meter of the skin class Name: its strip holds the unlit meter on top and the
// lit one below; the lit image shows from the bottom (vertical, a strip taller than
// wide) or the left (horizontal) up to the value, and a one-pixel marker (the peak
// colour outlined, or the peak bitmap) shows the held peak. A strip that is not of
// two frames draws as a plain bitmap box.
//
// Threads: the UI thread.
template <const char* const* Name>
class GenericVuMeter : public BitmapBox<Name>
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    /** Where the meter reads the time; tests hand in their own. */
    using Clock = TimePoint (*)();

    GenericVuMeter(int32_t frameCount, VSTGUI::CControlListener* listener, int32_t tag)
        : BitmapBox<Name>(frameCount, listener, tag),
          peakColor_(NamedObject<Name>::getColor("peakColor", VSTGUI::CColor{255, 255, 255, 0})),
          peakBitmap_(NamedObject<Name>::getBitmap("peakBitmap", nullptr)), holdStart_(clock_())
    {
    }

    /** The shown value (at most 1); a value above the held peak becomes the peak. */
    void setValue(float value) override
    {
        BitmapBox<Name>::setValue(std::min(1.0f, value));
        if (this->getValue() > peak_)
            peak_ = this->getValue();
        this->invalid();
    }

    /** True for a strip taller than wide, or none. */
    bool isVertical() const
    {
        const VSTGUI::CBitmap* bitmap = this->getBitmap();
        return bitmap == nullptr || bitmap->getHeight() > bitmap->getWidth();
    }

    void draw(VSTGUI::CDrawContext* context) override
    {
        VSTGUI::CBitmap* bitmap = this->getBitmap();
        if (this->getFrameCount() != 2 || bitmap == nullptr)
        {
            BitmapBox<Name>::draw(context);
            return;
        }
        const VSTGUI::CRect view = this->getViewSize();
        const double height = view.getHeight();
        const double width = view.getWidth();
        const double value = this->getValue();
        context->drawBitmap(bitmap, view, VSTGUI::CPoint(0.0, 0.0), 1.0f);
        VSTGUI::CRect lit = view;
        VSTGUI::CPoint offset(0.0, height);
        if (isVertical())
        {
            lit.top = lit.bottom - value * height;
            offset.y = 2.0 * height - value * height;
        }
        else
            lit.right = lit.left + value * width;
        context->drawBitmap(bitmap, rounded(lit), integral(offset), 1.0f);
        if (peak_ != 0.0f)
            drawPeak(context);
        this->setDirty(false);
    }

    /** The held peak's marker: one pixel of the peak bitmap, or the peak colour outlined. */
    void drawPeak(VSTGUI::CDrawContext* context)
    {
        if (peakColor_ == VSTGUI::CColor{255, 255, 255, 0} && !peakBitmap_)
            return;
        const VSTGUI::CRect view = this->getViewSize();
        const double height = view.getHeight();
        VSTGUI::CRect marker = view;
        VSTGUI::CPoint offset(0.0, height);
        if (isVertical())
        {
            marker.top = marker.bottom - peak_ * height;
            marker.bottom = marker.top + 1.0;
            offset.y = height - peak_ * height;
        }
        else
        {
            marker.right = marker.left + peak_ * view.getWidth();
            marker.left = marker.right - 1.0;
        }
        if (peakBitmap_)
            context->drawBitmap(peakBitmap_.get(), marker, integral(offset), 1.0f);
        else
        {
            context->setFrameColor(peakColor_);
            context->drawRect(marker, VSTGUI::kDrawStroked);
        }
    }

    float getPeak() const noexcept { return peak_; }
    void setPeakColor(const VSTGUI::CColor& color) noexcept { peakColor_ = color; }
    const VSTGUI::CColor& getPeakColor() const noexcept { return peakColor_; }
    void setPeakBitmap(VSTGUI::CBitmap* bitmap) { peakBitmap_ = bitmap; }
    VSTGUI::CBitmap* getPeakBitmap() const noexcept { return peakBitmap_.get(); }
    int32_t getPeakHoldTime() const noexcept { return peakHoldTime_; }
    void setPeakHoldTime(int32_t milliseconds) noexcept { peakHoldTime_ = milliseconds; }
    /** The clock of every meter made from now on and of the holds that start from now on. */
    static void setClock(Clock clock) noexcept { clock_ = clock != nullptr ? clock : &std::chrono::steady_clock::now; }

protected:
    static TimePoint now() { return clock_(); }

    static VSTGUI::CRect rounded(const VSTGUI::CRect& rect)
    {
        return VSTGUI::CRect(std::floor(rect.left + 0.5), std::floor(rect.top + 0.5), std::floor(rect.right + 0.5),
                             std::floor(rect.bottom + 0.5));
    }
    static VSTGUI::CPoint integral(const VSTGUI::CPoint& point)
    {
        return VSTGUI::CPoint(std::trunc(point.x), std::trunc(point.y));
    }

    float peak_ = 0.0f;
    VSTGUI::CColor peakColor_;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> peakBitmap_;
    TimePoint holdStart_;
    int32_t peakHoldTime_ = 1000;

private:
    inline static Clock clock_ = &std::chrono::steady_clock::now;
};

} // namespace Tamber
