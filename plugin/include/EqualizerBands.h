// The equalizer's band and settings contract: the facts that the add-on, the host's
// gains file, the panel and the tests all read. Plain constants only, so that any
// side may include it alone.
#ifndef EQUALIZER_BANDS_H
#define EQUALIZER_BANDS_H

#include <array>
#include <cstddef>

// Ten octave bands, band 0 (31 Hz) first: filters, coefficient rows, sliders, labels
// and settings bytes are all indexed by band.
constexpr int kBandCount = 10;

// The label of each band, as its slider shows it.
inline constexpr std::array<const char*, kBandCount> kBandLabels = {
    "31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"};

// The nominal centre of each band in Hz: octaves down from 16 kHz.
inline constexpr std::array<double, kBandCount> kBandCentresHz = {
    31.25, 62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0};

// The range a slider sets a band gain in (a settings file may hold any signed byte).
constexpr int kMinGain = -99;
constexpr int kMaxGain = 99;

// The settings file in the host's settings folder: one signed byte per band, band 0
// first, no header.
inline constexpr char kSettingsFileName[] = "DSPPlugin_Equalizer.preferences";
constexpr std::size_t kSettingsFileLength = kBandCount;

// The add-on composes "folder/name" in a buffer of this size, terminator included: a
// longer path leaves it without a settings file.
constexpr std::size_t kSettingsPathBufferSize = 256;

#endif
