#pragma once

namespace Znt {

// The skin classes of the device settings panel and its pop-up button. Each pointer
// points at one inline array, so every translation unit instantiates the toolkit's
// templates over the same class.

inline constexpr char ioPopupButtonClassText[] = "ioPopupButton";
inline constexpr char ioConfigPanelClassText[] = "ioConfigPanel";
inline constexpr char ioConfigCloseButtonText[] = "ioConfigPanel.closeButton";
inline constexpr char ioMidiInDevicesListClassText[] = "ioConfigPanel.midiInDevicesList";
inline constexpr char ioAudioSampleRateClassText[] = "ioConfigPanel.sampleRate";
inline constexpr char ioAudioDevicesListClassText[] = "ioConfigPanel.audioDevicesList";
inline constexpr char ioAudioBufferSizeSliderClassText[] = "ioConfigPanel.bufferSize";
inline constexpr char ioAudioTempoClassText[] = "ioConfigPanel.tempo";

inline constexpr const char* ioPopupButtonClassName = ioPopupButtonClassText;
inline constexpr const char* ioConfigPanelClassName = ioConfigPanelClassText;
inline constexpr const char* ioConfigCloseButton = ioConfigCloseButtonText;
inline constexpr const char* ioMidiInDevicesListClassName = ioMidiInDevicesListClassText;
inline constexpr const char* ioAudioSampleRateClassName = ioAudioSampleRateClassText;
inline constexpr const char* ioAudioDevicesListClassName = ioAudioDevicesListClassText;
inline constexpr const char* ioAudioBufferSizeSliderClassName = ioAudioBufferSizeSliderClassText;
inline constexpr const char* ioAudioTempoClassName = ioAudioTempoClassText;

} // namespace Znt
