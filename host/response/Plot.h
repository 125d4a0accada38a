// The measured response drawn as PNG (with cairo) or SVG: log frequency 20 Hz to
// 20 kHz, response in dB, each band centre marked with its label and its slider's gain.
#ifndef EQHOST_PLOT_H
#define EQHOST_PLOT_H

#include "GainsFile.h"
#include "Response.h"

#include <string>

enum class PlotKind { Png, Svg };

// Writes the plot to path (through a temporary file); throws HostError.
void WriteResponsePlot(const Response& response, const Gains& gains, const std::string& path,
                       PlotKind kind);

#endif
