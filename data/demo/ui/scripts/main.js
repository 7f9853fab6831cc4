// The demo's editor, built each time the editor opens: one knob per parameter of the
// Demo Chain's panel (demoPanelParameters, from the product's start-up script), on
// the grid of the "knobs" panel.
function main() {
    var panel = new Panel("knobs");
    window.addView(panel);
    for (var i = 0; i < demoPanelParameters.length; i++)
        panel.addView(new Knob("knob", demoPanelParameters[i]));
    addInstrumentItems();
}

// Edit gestures and closing need nothing more in the demo; the editor calls them.
function beginEdit(index) {}
function endEdit(index) {}
function whenClosed() {}

// --- Instrument items ------------------------------------------------------------
// A keyboard whose keys play to the host's MIDI output, and the plug-in's output
// levels, left and right, on two meters.
function addInstrumentItems() {
    window.addView(new Keyboard("keyboard"));
    var left = new VuMeter("outputMeterLeft");
    var right = new VuMeter("outputMeterRight");
    window.addView(left);
    window.addView(right);
    left.provider = "plugin.output";
    right.provider = "plugin.output";
}
// --- end of the instrument items ---------------------------------------------------
