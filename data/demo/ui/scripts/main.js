// The demo's editor, built each time the editor opens: one knob per parameter of the
// Demo Chain's panel (demoPanelParameters, from the product's start-up script), on
// the grid of the "knobs" panel.
function main() {
    var panel = new Panel("knobs");
    window.addView(panel);
    for (var i = 0; i < demoPanelParameters.length; i++)
        panel.addView(new Knob("knob", demoPanelParameters[i]));
    addInstrumentItems();
    addDrawingItems();
}

// Edit gestures and closing need nothing more in the demo; the editor calls them.
function beginEdit(index) {}
function endEdit(index) {}
function whenClosed() {}

// ---- Faders, displayers and the mix drop-down ---------------------------------------
// A row above the knobs: one fader per parameter of the filter presets' panel
// (filterPanelParameters), each with the engine's text of its value under it, and a
// drop-down of three mix settings. It joins main() from here, so the block stands alone.
function buildFaderRow() {
    var row = new Panel("faderRow");
    window.addView(row);
    for (var i = 0; i < filterPanelParameters.length; i++) {
        var fader = new Fader("fader", filterPanelParameters[i]);
        var shown = new ParameterDisplayer("faderValue", filterPanelParameters[i]);
        row.addView(fader);
        row.addView(shown);
        fader.x = 20 + 200 * i;
        fader.y = 24;
        shown.x = fader.x;
        shown.y = 52;
    }
    var mix = new DropDown("mixMenu", Mix);
    mix.addEntry("Dry", 0);
    mix.addEntry("Half", 0.5);
    mix.addEntry("Wet", 1);
    mix.prefix = "Mix: ";
    row.addView(mix);
}

var mainBeforeFaderRow = main;
main = function() {
    mainBeforeFaderRow();
    buildFaderRow();
};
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
