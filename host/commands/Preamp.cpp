/*
 * Reads a preamp setting from text and settles it to dB: a fixed number passes straight through,
 * while auto stays a mark until an add-on is at hand to be measured.
 */
#include "Preamp.h"

#include "Commands.h"
#include "HostError.h"
#include "Response.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kMinPreampDb = -100, kMaxPreampDb = 40;

} // namespace

PreampChoice ParsePreamp(const std::string& text) {
    PreampChoice choice;
    if (text == "auto") {
        choice.automatic = true;
        return choice;
    }
    size_t used = 0;
    try {
        choice.db = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // std::stod stops at the first character it cannot use: "12dB" gives 12 with used at 2 of 4,
    // so the length test refuses it. "nan" and "inf" are read whole and fall to isfinite.
    if (used != text.size() || !std::isfinite(choice.db) || choice.db < kMinPreampDb ||
        choice.db > kMaxPreampDb)
        throw UsageError("--preamp " + text + ": give a number of dB from -100 to 40, or auto");
    return choice;
}

double ResolvePreampDb(AddOn& addOn, const PreampChoice& choice, bool quiet, FILE* out) {
    if (!choice.automatic)
        return choice.db;
    Response response = MeasureResponse(addOn, CoreCount());
    double db = AutoPreampDb(response);
    if (!quiet)
        std::fprintf(out,
                     "preamp auto: %.2f dB (measured peak response %+.2f dB at %.0f Hz, %.0f dB "
                     "headroom)\n",
                     db, ToDb(response.peak.gain), response.peak.hz, kAutoHeadroomDb);
    return db;
}
