#include "ui/items/CustomCanvas.h"

#include "platform/gui/CBitmap.h"
#include "platform/script/Script.h"

#include <algorithm>

namespace Tamber {

using namespace VSTGUI;

namespace {

CRect rectOf(float x, float y, float w, float h)
{
    return CRect(x, y, static_cast<double>(x) + w, static_cast<double>(y) + h);
}

} // namespace

CustomCanvas::CustomGradient::~CustomGradient()
{
    if (duk_context* ctx = owner_->getContext(); ctx != nullptr)
        Platform::Script::invalidate(ctx, this);
}

void CustomCanvas::CustomGradient::addColorStop(float position, const CColor& color)
{
    if (gradient_)
        gradient_->addColorStop(position, color);
}

void CustomCanvas::CustomGradient::forget()
{
    owner_->removeGradient(this);
}

CustomCanvas::CustomCanvas(const std::string& className, int32_t parameterIndex)
    : BufferedDrawing<CustomEditableVectorBox>(className, parameterIndex)
{
}

CustomCanvas::~CustomCanvas()
{
    gradients_.clear();
    // First pushed first, as after a render (no context holds them by now).
    for (auto& transform : transforms_)
        transform.reset();
    transforms_.clear();
    path_ = {};
}

CView* CustomCanvas::init(const picojson::value& json, const std::string& text, const std::string& className,
                          CustomPluginUI* root)
{
    CustomEditableVectorBox::init(json, text, className, root);
    setCanvasPersistenceAmount(getFloat("persistenceAmount", 0.0f));
    return this;
}

void CustomCanvas::dropPicture()
{
    if (getPersistenceAmount() != 0.0f && getCachedImage() != nullptr)
        previous_ = SharedPointer<CBitmap>(getCachedImage());
    dropCachedImage();
}

void CustomCanvas::refresh()
{
    dropPicture();
    CustomPanelItem::refresh();
}

void CustomCanvas::setValue(float value)
{
    BufferedDrawing<CustomEditableVectorBox>::setValue(value);
    setDirty(true);
    dropPicture();
}

void CustomCanvas::drawContent(CDrawContext* context)
{
    context_ = context;
    // Every picture starts from the same state, whatever drew on the surface before.
    context->setFrameColor(CColor{255, 255, 255, 255});
    context->setFillColor(CColor{0, 0, 0, 255});
    context->setFontColor(CColor{255, 255, 255, 255});
    context->setLineWidth(1.0);
    context->setLineStyle(kLineSolid);
    context->setDrawMode(kAliasing);
    callScript("draw");
    for (auto& transform : transforms_)
        transform.reset();
    transforms_.clear();
    context_ = nullptr;
}

void CustomCanvas::drawPersistence(CDrawContext* context)
{
    if (getPersistenceAmount() == 0.0f || !previous_)
        return;
    const CRect whole(0.0, 0.0, previous_->getWidth(), previous_->getHeight());
    context->drawBitmap(previous_.get(), whole, CPoint(), getPersistenceAmount());
}

bool CustomCanvas::attached(CView* parent)
{
    previous_ = {};
    return BufferedDrawing<CustomEditableVectorBox>::attached(parent);
}

bool CustomCanvas::removed(CView* parent)
{
    previous_ = {};
    return BufferedDrawing<CustomEditableVectorBox>::removed(parent);
}

void CustomCanvas::setFillColor(const CColor& color)
{
    if (context_ != nullptr)
        context_->setFillColor(color);
}

void CustomCanvas::setFrameColor(const CColor& color)
{
    if (context_ != nullptr)
        context_->setFrameColor(color);
}

void CustomCanvas::setTextColor(const CColor& color)
{
    if (context_ != nullptr)
        context_->setFontColor(color);
}

void CustomCanvas::setLineWidth(float width)
{
    if (context_ != nullptr)
        context_->setLineWidth(width);
}

void CustomCanvas::setAntialiasMode(bool on)
{
    if (context_ != nullptr)
        context_->setDrawMode(on ? kAntiAliasing : kAliasing);
}

void CustomCanvas::drawLine(float x1, float y1, float x2, float y2)
{
    if (context_ != nullptr)
        context_->drawLine(CPoint(x1, y1), CPoint(x2, y2));
}

void CustomCanvas::drawRect(float x, float y, float w, float h)
{
    if (context_ != nullptr)
        context_->drawRect(rectOf(x, y, w, h), kDrawFilledAndStroked);
}

void CustomCanvas::drawEllipse(float x, float y, float w, float h)
{
    if (context_ != nullptr)
        context_->drawEllipse(rectOf(x, y, w, h), kDrawFilledAndStroked);
}

void CustomCanvas::startPath()
{
    path_ = {};
    if (context_ != nullptr)
        path_ = SharedPointer<CGraphicsPath>(new CGraphicsPath(), true);
}

void CustomCanvas::startTextPath(CFontDesc* font, const std::string& text)
{
    path_ = {};
    if (context_ == nullptr || font == nullptr)
        return;
    SharedPointer<CGraphicsPath> outline(new CGraphicsPath(), true);
    if (outline->addText(*font, text))
        path_ = outline;
}

void CustomCanvas::endPath()
{
    path_ = {};
}

void CustomCanvas::addLine(float x, float y)
{
    if (path_)
        path_->addLine(CPoint(x, y));
}

void CustomCanvas::addRect(float x, float y, float w, float h)
{
    if (path_)
        path_->addRect(rectOf(x, y, w, h));
}

void CustomCanvas::addRoundedRect(float x, float y, float w, float h, float radius)
{
    if (path_)
        path_->addRoundRect(rectOf(x, y, w, h), radius);
}

void CustomCanvas::addEllipse(float x, float y, float w, float h)
{
    if (path_)
        path_->addEllipse(rectOf(x, y, w, h));
}

void CustomCanvas::addArc(float x, float y, float w, float h, float startAngle, float endAngle, bool clockwise)
{
    if (path_)
        path_->addArc(rectOf(x, y, w, h), startAngle, endAngle, clockwise);
}

void CustomCanvas::addBezierCurve(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (path_)
        path_->addBezierCurve(CPoint(c1x, c1y), CPoint(c2x, c2y), CPoint(x, y));
}

void CustomCanvas::beginSubpath(float x, float y)
{
    if (path_)
        path_->beginSubpath(CPoint(x, y));
}

void CustomCanvas::closeSubpath()
{
    if (path_)
        path_->closeSubpath();
}

void CustomCanvas::drawPath()
{
    if (context_ != nullptr && path_)
        context_->drawGraphicsPath(*path_, CDrawContext::kPathStroked);
}

void CustomCanvas::fillPath()
{
    if (context_ != nullptr && path_)
        context_->drawGraphicsPath(*path_, fillEvenOdd_ ? CDrawContext::kPathFilledEvenOdd : CDrawContext::kPathFilled);
}

CustomCanvas::CustomGradient* CustomCanvas::createGradient(float start, const CColor& color1, float end,
                                                           const CColor& color2)
{
    if (context_ == nullptr)
        return nullptr;
    SharedPointer<CGradient> gradient(CGradient::create(start, color1, end, color2), true);
    gradients_.push_back(std::make_unique<CustomGradient>(*this, gradient.get()));
    return gradients_.back().get();
}

void CustomCanvas::fillPathLinearGradient(CustomGradient* gradient, float x1, float y1, float x2, float y2)
{
    if (context_ != nullptr && path_ && gradient != nullptr && gradient->getGradient() != nullptr)
        context_->fillLinearGradient(*path_, *gradient->getGradient(), CPoint(x1, y1), CPoint(x2, y2), fillEvenOdd_);
}

void CustomCanvas::fillPathRadialGradient(CustomGradient* gradient, float cx, float cy, float radius)
{
    if (context_ != nullptr && path_ && gradient != nullptr && gradient->getGradient() != nullptr)
        context_->fillRadialGradient(*path_, *gradient->getGradient(), CPoint(cx, cy), radius, fillEvenOdd_);
}

void CustomCanvas::removeGradient(CustomGradient* gradient)
{
    const auto found = std::find_if(gradients_.begin(), gradients_.end(),
                                    [gradient](const auto& entry) { return entry.get() == gradient; });
    if (found == gradients_.end())
        return;
    // Out of the list first: the destructor reaches the script heap.
    std::unique_ptr<CustomGradient> gone = std::move(*found);
    gradients_.erase(found);
}

void CustomCanvas::drawText(CFontDesc* font, const std::string& text, float x, float y, float w, float h, int32_t align,
                            bool antialias)
{
    if (context_ == nullptr || font == nullptr)
        return;
    const CHoriTxtAlign alignment = align == 1 ? kCenterText : align == 2 ? kRightText : kLeftText;
    context_->setFont(font);
    context_->drawString(text, rectOf(x, y, w, h), alignment, antialias);
}

void CustomCanvas::drawBitmap(CBitmap* bitmap, float x, float y, float w, float h, float offsetX, float offsetY,
                              float alpha)
{
    if (context_ != nullptr && bitmap != nullptr)
        context_->drawBitmap(bitmap, rectOf(x, y, w, h), CPoint(offsetX, offsetY), alpha);
}

void CustomCanvas::push(const CGraphicsTransform& transform)
{
    if (context_ != nullptr)
        transforms_.push_back(std::make_unique<CDrawContext::Transform>(*context_, transform));
}

void CustomCanvas::setScale(float sx, float sy)
{
    push(CGraphicsTransform::scaling(sx, sy));
}

void CustomCanvas::translate(float dx, float dy)
{
    push(CGraphicsTransform::translation(dx, dy));
}

void CustomCanvas::rotate(float degrees, float x, float y)
{
    push(CGraphicsTransform::rotation(degrees, CPoint(x, y)));
}

void CustomCanvas::popTransform()
{
    if (context_ != nullptr && !transforms_.empty())
        transforms_.pop_back();
}

void CustomCanvas::blur(int32_t radius)
{
    if (context_ != nullptr)
        context_->blurSurface(radius);
}

void CustomCanvas::setCanvasPersistenceAmount(float amount)
{
    setPersistenceAmount(amount);
    previous_ = {};
}

} // namespace Tamber
