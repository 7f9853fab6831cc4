#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/COffscreenContext.h"
#include "platform/gui/CView.h"

namespace Tamber {

// Draws a box B through a cached offscreen image: the content is drawn only when no
// image is cached, otherwise a draw is one image copy. With a persistence amount
// other than 0 the last picture is kept and drawn, at that opacity, under the next
// content, so earlier frames fade out (the canvas and the waveform display). The
// class that derives from it drops the cached image (dropCachedImage) whenever its
// content must be drawn again. B is a box of the toolkit: a text box, or a scripted
// item built on one.
//
// Threads: the UI thread only.
template <class B>
class BufferedDrawing : public B
{
public:
    using B::B;

    /** Draws what the image shows, in coordinates whose view rectangle starts at (0, 0); the base draws the box. */
    virtual void drawContent(VSTGUI::CDrawContext* context) { B::draw(context); }

    /** The persistence image, when there is one, at the origin at the persistence amount's opacity. */
    virtual void drawPersistence(VSTGUI::CDrawContext* context)
    {
        if (!persistenceImage_)
            return;
        const VSTGUI::CRect whole(0.0, 0.0, persistenceImage_->getWidth(), persistenceImage_->getHeight());
        context->drawBitmap(persistenceImage_.get(), whole, VSTGUI::CPoint(), persistenceAmount_);
    }

    /** The cached image at the view rectangle (made first when there is none), fully opaque. */
    void draw(VSTGUI::CDrawContext* context) override
    {
        if (!buffered_)
        {
            B::draw(context);
            return;
        }
        const VSTGUI::CRect viewRect = this->getViewSize();
        if (!cachedImage_)
        {
            auto surface = VSTGUI::COffscreenContext::create(viewRect.getWidth(), viewRect.getHeight());
            // No surface (a view without area): nothing is drawn this pass.
            if (surface == nullptr)
                return;
            // The content draws as if the view sat at the surface's origin.
            this->size_ = VSTGUI::CRect(0.0, 0.0, viewRect.getWidth(), viewRect.getHeight());
            drawPersistence(surface->getDrawContext());
            drawContent(surface->getDrawContext());
            this->size_ = viewRect;
            cachedImage_ = surface->getBitmap();
            if (persistenceImage_)
                persistenceImage_ = cachedImage_;
        }
        context->drawBitmap(cachedImage_.get(), viewRect, VSTGUI::CPoint(), 1.0f);
        this->setDirty(false);
    }

    /** A fresh persistence image (transparent, of the view's size) when the amount is not 0; then B's attach. */
    bool attached(VSTGUI::CView* parent) override
    {
        persistenceImage_ = {};
        if (persistenceAmount_ != 0.0f)
            if (auto surface = VSTGUI::COffscreenContext::create(this->getWidth(), this->getHeight()))
                persistenceImage_ = surface->getBitmap();
        return B::attached(parent);
    }

    /** Drops the persistence image; then B's removal. */
    bool removed(VSTGUI::CView* parent) override
    {
        persistenceImage_ = {};
        return B::removed(parent);
    }

    /** The content changed: the next draw draws it again. */
    void dropCachedImage() noexcept { cachedImage_ = {}; }
    /** Off: the box draws directly, with no image. */
    void setBuffered(bool buffered) noexcept
    {
        buffered_ = buffered;
        cachedImage_ = {};
    }
    bool isBuffered() const noexcept { return buffered_; }
    /** Opacity of the previous picture under new content; 0 keeps no persistence image (from the next attach). */
    void setPersistenceAmount(float amount) noexcept { persistenceAmount_ = amount; }
    float getPersistenceAmount() const noexcept { return persistenceAmount_; }
    VSTGUI::CBitmap* getCachedImage() const noexcept { return cachedImage_.get(); }
    VSTGUI::CBitmap* getPersistenceImage() const noexcept { return persistenceImage_.get(); }

private:
    bool buffered_ = true;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> cachedImage_;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> persistenceImage_;
    float persistenceAmount_ = 0.0f;
};

} // namespace Tamber
