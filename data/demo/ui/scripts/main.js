// The demo's editor, built each time the editor opens: one knob per parameter of the
// Demo Chain's panel (demoPanelParameters, from the product's start-up script), on
// the grid of the "knobs" panel.
function main() {
    var panel = new Panel("knobs");
    window.addView(panel);
    for (var i = 0; i < demoPanelParameters.length; i++)
        panel.addView(new Knob("knob", demoPanelParameters[i]));
    addDrawingItems();
}

// Edit gestures and closing need nothing more in the demo; the editor calls them.
function beginEdit(index) {}
function endEdit(index) {}
function whenClosed() {}
