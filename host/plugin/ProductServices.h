#pragma once

namespace Znt {

/**
 * Installs what the product gives the engine from the host framework, once per
 * process: the JUCE alert window as the sink of every alert, JUCE's displays as the
 * main display's size, and the drawing layer's views behind the processing objects'
 * editor view operations. Message thread, before the first engine is made.
 */
void installProductServices();

} // namespace Znt
