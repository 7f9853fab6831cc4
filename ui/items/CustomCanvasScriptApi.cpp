/*
 * Binds the canvas item and its gradients to a Duktape context so that scripts can draw with them.
 * registerCanvasScriptClass is the entry point: it installs the constructor, chains the class to
 * the text box and then runs the five groups of members in turn. The bound lambdas keep no state;
 * they turn script numbers into native arguments and forward to the object the script called.
 * Success is carried along in one flag, so the first failed registration ends the work and makes
 * the result false.
 */
#include "ui/items/CustomCanvasScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomCanvas.h"

#include <cstdint>
#include <string>

namespace Tamber {

using namespace VSTGUI;
using Platform::Script::registerMethod;

namespace {

using Canvas = CustomCanvas;
using Gradient = CustomCanvas::CustomGradient;

// Script colour components are integers taken modulo 256.
CColor colourOf(int32_t r, int32_t g, int32_t b, int32_t a)
{
    // Nothing is clamped: 300 becomes 44 and -1 becomes 255, so a script that fades a component
    // past its end sees it wrap round to the other side.
    return CColor{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// Binds the setters that take no geometry. Nothing here takes back members that were already
// installed when a later registration fails.
bool registerStateMembers(duk_context* ctx)
{
    // This first registration runs unconditionally and seeds the flag. The later ones test the
    // flag before the call, so keep "ok &&" on the left when adding a member; otherwise the call
    // would still run after a failure.
    bool ok = registerMethod<Canvas>(ctx, "setFillColor", [](Canvas& c, int32_t r, int32_t g, int32_t b, int32_t a) {
        c.setFillColor(colourOf(r, g, b, a));
    });
    ok = ok && registerMethod<Canvas>(ctx, "setFrameColor", [](Canvas& c, int32_t r, int32_t g, int32_t b, int32_t a) {
             c.setFrameColor(colourOf(r, g, b, a));
         });
    ok = ok && registerMethod<Canvas>(ctx, "setTextColor", [](Canvas& c, int32_t r, int32_t g, int32_t b, int32_t a) {
             c.setTextColor(colourOf(r, g, b, a));
         });
    ok = ok && registerMethod<Canvas>(ctx, "setLineWidth", [](Canvas& c, float width) { c.setLineWidth(width); });
    ok = ok && registerMethod<Canvas>(ctx, "setAntialiasMode", [](Canvas& c, bool on) { c.setAntialiasMode(on); });
    ok =
        ok && registerMethod<Canvas>(ctx, "setFillEvenOdd", [](Canvas& c, bool evenOdd) { c.setFillEvenOdd(evenOdd); });
    // The script name differs from the native one, setCanvasPersistenceAmount, so a search for one
    // does not find the other.
    ok = ok && registerMethod<Canvas>(ctx, "setPersistenceAmount",
                                      [](Canvas& c, float amount) { c.setCanvasPersistenceAmount(amount); });
    return ok;
}

// Binds the calls that draw a shape, text or bitmap directly, without a path, together with the
// two lookups for skin resources.
bool registerShapeMembers(duk_context* ctx)
{
    bool ok = registerMethod<Canvas>(
        ctx, "drawLine", [](Canvas& c, float x1, float y1, float x2, float y2) { c.drawLine(x1, y1, x2, y2); });
    ok = ok && registerMethod<Canvas>(ctx, "drawRect",
                                      [](Canvas& c, float x, float y, float w, float h) { c.drawRect(x, y, w, h); });
    ok = ok && registerMethod<Canvas>(ctx, "drawEllipse",
                                      [](Canvas& c, float x, float y, float w, float h) { c.drawEllipse(x, y, w, h); });
    ok = ok && registerMethod<Canvas>(
                   ctx, "drawText",
                   [](Canvas& c, CFontDesc* font, const std::string& text, float x, float y, float w, float h,
                      int32_t align, bool antialias) { c.drawText(font, text, x, y, w, h, align, antialias); });
    // The destination comes first as position and size, then the offset, and alpha is last;
    // scripts pass these by position, so reordering the parameters would change existing scripts
    // silently.
    ok = ok && registerMethod<Canvas>(
                   ctx, "drawBitmap",
                   [](Canvas& c, CBitmap* bitmap, float x, float y, float w, float h, float offsetX, float offsetY,
                      float alpha) { c.drawBitmap(bitmap, x, y, w, h, offsetX, offsetY, alpha); });
    // Scripts name fonts and bitmaps by key. The names differ here too: getFont reaches
    // getSkinFont, and getBitmap reaches getSkinBitmap.
    ok = ok &&
         registerMethod<Canvas>(ctx, "getFont", [](Canvas& c, const std::string& key) { return c.getSkinFont(key); });
    ok = ok && registerMethod<Canvas>(ctx, "getBitmap",
                                      [](Canvas& c, const std::string& key) { return c.getSkinBitmap(key); });
    return ok;
}

// Binds the building and painting of paths. No path object is handed to the script or taken from
// it, so the path lives in the canvas and the order of the script's calls decides what is built.
bool registerPathMembers(duk_context* ctx)
{
    bool ok = registerMethod<Canvas>(ctx, "startPath", [](Canvas& c) { c.startPath(); });
    ok = ok && registerMethod<Canvas>(ctx, "startTextPath", [](Canvas& c, CFontDesc* font, const std::string& text) {
             c.startTextPath(font, text);
         });
    ok = ok && registerMethod<Canvas>(ctx, "endPath", [](Canvas& c) { c.endPath(); });
    ok = ok && registerMethod<Canvas>(ctx, "addLine", [](Canvas& c, float x, float y) { c.addLine(x, y); });
    ok = ok && registerMethod<Canvas>(ctx, "addRect",
                                      [](Canvas& c, float x, float y, float w, float h) { c.addRect(x, y, w, h); });
    ok = ok && registerMethod<Canvas>(
                   ctx, "addRoundedRect",
                   [](Canvas& c, float x, float y, float w, float h, float r) { c.addRoundedRect(x, y, w, h, r); });
    ok = ok && registerMethod<Canvas>(ctx, "addEllipse",
                                      [](Canvas& c, float x, float y, float w, float h) { c.addEllipse(x, y, w, h); });
    ok = ok && registerMethod<Canvas>(ctx, "addArc",
                                      [](Canvas& c, float x, float y, float w, float h, float start, float end,
                                         bool clockwise) { c.addArc(x, y, w, h, start, end, clockwise); });
    // Both control points come before the end point. No start point is passed, so the curve
    // depends on what was added to the path before it.
    ok = ok && registerMethod<Canvas>(ctx, "addBezierCurve",
                                      [](Canvas& c, float c1x, float c1y, float c2x, float c2y, float x, float y) {
                                          c.addBezierCurve(c1x, c1y, c2x, c2y, x, y);
                                      });
    ok = ok && registerMethod<Canvas>(ctx, "beginSubpath", [](Canvas& c, float x, float y) { c.beginSubpath(x, y); });
    ok = ok && registerMethod<Canvas>(ctx, "closeSubpath", [](Canvas& c) { c.closeSubpath(); });
    ok = ok && registerMethod<Canvas>(ctx, "drawPath", [](Canvas& c) { c.drawPath(); });
    ok = ok && registerMethod<Canvas>(ctx, "fillPath", [](Canvas& c) { c.fillPath(); });
    return ok;
}

// Binds gradients from creation to deletion. The first three members belong to the canvas, the
// last two to the gradient object itself.
bool registerGradientMembers(duk_context* ctx)
{
    // Two stops are given, each as a position followed by four colour components: (0, 255, 0, 0,
    // 255, 1, 0, 0, 255, 255) runs from opaque red at 0 to opaque blue at 1.
    bool ok = registerMethod<Canvas>(
        ctx, "createGradient",
        [](Canvas& c, float start, int32_t r1, int32_t g1, int32_t b1, int32_t a1, float end, int32_t r2, int32_t g2,
           int32_t b2,
           int32_t a2) { return c.createGradient(start, colourOf(r1, g1, b1, a1), end, colourOf(r2, g2, b2, a2)); });
    // The gradient is an argument, not canvas state, so a script can fill several paths with one
    // gradient until it calls "forget" on it.
    ok = ok && registerMethod<Canvas>(ctx, "fillPathLinearGradient",
                                      [](Canvas& c, Gradient* gradient, float x1, float y1, float x2, float y2) {
                                          c.fillPathLinearGradient(gradient, x1, y1, x2, y2);
                                      });
    ok = ok && registerMethod<Canvas>(ctx, "fillPathRadialGradient",
                                      [](Canvas& c, Gradient* gradient, float cx, float cy, float radius) {
                                          c.fillPathRadialGradient(gradient, cx, cy, radius);
                                      });
    // The template argument changes to Gradient, which puts the member on the gradient's class.
    // Green is called gr because g already names the gradient.
    ok = ok && registerMethod<Gradient>(ctx, "addColorStop",
                                        [](Gradient& g, float position, int32_t r, int32_t gr, int32_t b, int32_t a) {
                                            g.addColorStop(position, colourOf(r, gr, b, a));
                                        });
    // Deletes the gradient: its script object is invalid from then on.
    ok = ok && registerMethod<Gradient>(ctx, "forget", [](Gradient& g) { g.forget(); });
    return ok;
}

// Binds the coordinate changes and the blur, which is no transform but is registered with them.
bool registerTransformMembers(duk_context* ctx)
{
    bool ok = registerMethod<Canvas>(ctx, "setScale", [](Canvas& c, float sx, float sy) { c.setScale(sx, sy); });
    ok = ok && registerMethod<Canvas>(ctx, "translate", [](Canvas& c, float dx, float dy) { c.translate(dx, dy); });
    // The angle comes before the point and is passed on in degrees without conversion.
    ok = ok && registerMethod<Canvas>(ctx, "rotate",
                                      [](Canvas& c, float degrees, float x, float y) { c.rotate(degrees, x, y); });
    ok = ok && registerMethod<Canvas>(ctx, "popTransform", [](Canvas& c) { c.popTransform(); });
    ok = ok && registerMethod<Canvas>(ctx, "blur", [](Canvas& c, int32_t radius) { c.blur(radius); });
    return ok;
}

} // namespace

bool registerCanvasScriptClass(duk_context* ctx)
{
    // The factory returns a bare new object and keeps no reference to it, so ownership leaves with
    // the return value.
    bool ok = Platform::Script::registerConstructorWith<Canvas>(
        ctx, "Canvas",
        [](const std::string& className, int32_t parameter) { return new Canvas(className, parameter); });
    // The base is the first template argument and the derived class the second. Through this chain
    // a canvas reaches the text box's script members, which is why none of them are bound again
    // here.
    ok = ok && Platform::Script::setBaseClass<CustomEditableVectorBox, Canvas>(ctx);
    // The groups run from left to right and stop at the first false, so a false result can leave
    // the class partly installed.
    ok = ok && registerStateMembers(ctx) && registerShapeMembers(ctx) && registerPathMembers(ctx) &&
         registerGradientMembers(ctx) && registerTransformMembers(ctx);
    return ok;
}

} // namespace Tamber
