// The demo's editor, built each time the editor opens: one knob per parameter of the
// Demo Chain's panel (demoPanelParameters, from the product's start-up script), each
// in a cell of the "knobs" panel's grid with its parameter's name above it and the
// engine's text of its value under it.
function main() {
    var panel = new Panel("knobs");
    window.addView(panel);
    for (var i = 0; i < demoPanelParameters.length; i++)
        addKnobCell(panel, demoPanelParameters[i]);
    addInstrumentItems();
    addDrawingItems();
}

// The cell joins the panel before its items: they take the editor's root from it, which
// binds them to the engine.
function addKnobCell(panel, parameter) {
    var cell = new Panel("knobCell");
    panel.addView(cell);
    var name = new TextBox("knobName", -1);
    name.text = plugin.getParameterName(parameter);
    var knob = new Knob("knob", parameter);
    var value = new ParameterDisplayer("knobValue", parameter);
    cell.addView(name);
    cell.addView(knob);
    cell.addView(value);
    // The knob is as large as its bitmap, which the UI scale does not grow as it grows the
    // texts: it is centred across the cell and between its name and its value.
    knob.xcenter = Math.round(cell.width / 2);
    knob.ycenter = Math.round((name.y + name.height + value.y) / 2);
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
// --- The preset chooser ------------------------------------------------------------
// In the header: the product's presets (the main expansion's) by name, in the order the
// archive lists them (sorted by path). Choosing one loads it through the expansion, the
// engine's own preset road. The chooser follows every preset change (a choice, the
// host's state, a script's load) from the editor's preset-changed notice; a program
// name that is no preset of the list (a state the user made) is shown with no entry
// chosen.

// The name a user knows a preset by: its path without folders and extension.
function presetDisplayName(path) {
    var name = path.substring(path.lastIndexOf("/") + 1);
    var dot = name.lastIndexOf(".");
    return dot > 0 ? name.substring(0, dot) : name;
}

// Shows the engine's program name, on its entry when one carries it (the current one
// first, so a chosen preset stays chosen even when another folder has its name).
function showCurrentPreset(chooser) {
    var name = plugin.programName;
    if (chooser.current >= 0 && chooser.getEntry(chooser.current) == name) {
        chooser.text = name;
        return;
    }
    for (var i = 0; i < chooser.numEntries; i++) {
        if (chooser.getEntry(i) == name) {
            chooser.current = i;
            return;
        }
    }
    chooser.current = -1;
    chooser.text = name;
}

function buildPresetChooser() {
    var presets = plugin.getExpansion(0);
    // Bound to no parameter: an entry's number is its preset's index.
    var chooser = new DropDown("presetMenu", -1);
    window.addView(chooser);
    var count = presets ? presets.numPresets : 0;
    for (var i = 0; i < count; i++)
        chooser.addEntry(presetDisplayName(presets.getPreset(i)), i);
    chooser.whenChanged = function(value) {
        presets.loadPreset(this.current);
        // A load that failed announced nothing: show what the engine holds.
        showCurrentPreset(this);
    };
    var notifyBeforeChooser = window.notifyEvent;
    window.notifyEvent = function(event) {
        if (notifyBeforeChooser)
            notifyBeforeChooser.call(window, event);
        if (event == "whenPresetChanged")
            showCurrentPreset(chooser);
    };
    showCurrentPreset(chooser);
}

var mainBeforePresetChooser = main;
main = function() {
    mainBeforePresetChooser();
    buildPresetChooser();
};
// --- end of the preset chooser ------------------------------------------------------
