// The demo's drawing items (see drawing.properties): the filter's response curve,
// refreshed on a timer (it is drawn again only when the module's curve changed), and
// an XY pad on Cutoff and Resonance.
function addDrawingItems() {
    var response = new Waveform("response");
    response.sampleSource = "Filter";
    window.addView(response);
    response.onTimer = function() {
        this.refresh();
        return true;
    };
    response.addTimer(100);

    var pad = new XYPad("xypad", Cutoff, Resonance);
    window.addView(pad);
    pad.hotspot = new Panel("xyhotspot");
    // The values came from the engine before the hotspot existed: place it on them.
    pad.valueX = pad.valueX;
    pad.valueY = pad.valueY;
}
