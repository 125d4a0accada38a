// The add-on's frequency response at the current gains, measured from its own
// output: a sine probe at each frequency through a freshly initialised plug-in
// object, compared with the probe that went in. The host never sees coefficients.
#ifndef EQHOST_RESPONSE_H
#define EQHOST_RESPONSE_H

#include "AddOn.h"
#include "GainsFile.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

struct ResponsePoint {
    double hz;
    double gain; // output amplitude over input amplitude
};

struct Response {
    double atZeroHz = 0;
    double atNyquist = 0;                     // 22050 Hz
    std::array<double, kBandCount> atBands{}; // at kBandCentresHz
    std::vector<ResponsePoint> curve;         // rising frequency, 10 Hz to 21 kHz
    ResponsePoint peak{0, 0};
};

// Sine probes through one plug-in object, each after Init (which starts the filters
// afresh). Not thread-safe: one meter per thread.
class ResponseMeter {
public:
    explicit ResponseMeter(DSPPlugin& plugin);
    // The gain at hz, 0 <= hz <= 22050.
    double At(double hz);

private:
    bool Probe(double hz, double amplitude, double& gain);

    DSPPlugin& plugin;
    std::vector<int16_t> input;
    std::vector<int16_t> output;
};

// The whole response, using up to threads plug-in objects at once.
Response MeasureResponse(AddOn& addOn, unsigned threads);

// The largest preamp, in dB and never above 0, at which the measured peak response
// stays at or under 0 dB, less kAutoHeadroomDb: a steady sine at the peak would
// otherwise reach full scale exactly, and the onset of a tone or a sweep overshoots
// the steady response by a few tenths of a dB.
constexpr double kAutoHeadroomDb = 1.0;
double AutoPreampDb(const Response& response);

double ToDb(double gain); // -inf for 0

void PrintResponseTable(FILE* out, const Response& response, const Gains& gains);
void PrintResponseCsv(FILE* out, const Response& response, const Gains& gains);
// The CSV of PrintResponseCsv written to path through a temporary file; throws
// HostError.
void WriteResponseCsv(const Response& response, const Gains& gains, const std::string& path);

#endif
