// Run once when the engine loads the product, in the engine's script context.
// The engine has already defined one global per host parameter, holding its index
// (Mix, CompThreshold, ... Output); the editor's scripts use these tables.

// The host parameters that the Demo Chain's panel shows, in panel order.
var demoPanelParameters = [Mix, CompThreshold, CompRatio, EqLow, EqHigh, DelayTime, DelayFeedback,
                           LfoRate, LfoDepth, ReverbSize, ReverbDecay, Output];

// The parameters that shape the filter presets.
var filterPanelParameters = [Cutoff, Resonance, Output];

// A one-line description of a preset's panel, for the editor's title bar.
function describePanel(parameters) {
    return parameters.length + " controls";
}
