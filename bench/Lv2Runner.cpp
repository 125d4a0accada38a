/*
 * Drives one plug-in instance over the noise and measures the CPU time it takes. The constructor
 * connects every port it knows to storage held here and then activates the instance; Run steps
 * through the noise block by block, and OutInRms and OutputFinite inspect what the last block left
 * in the output buffers. The position in the noise carries over from one Run to the next.
 */
#include "Lv2Runner.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace {

// 64 KiB for each atom port: more than any of the plug-ins compared asks for its
// notifications (the largest, about 33 KB).
constexpr size_t kAtomWords = 65536 / sizeof(uint64_t);

// Counts CPU time of the calling thread only, so waiting for a processor adds nothing, and neither
// does work a plug-in does on threads of its own. 2 s and 500000000 ns give 2.5.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

} // namespace

Lv2Runner::Lv2Runner(const LilvHost& host, Lv2Features& features, const LilvPlugin* plugin,
                     int block, const std::map<std::string, float>& controls,
                     const std::vector<std::vector<float>>& noise, long period)
    : atomSequenceType_(features.Map(LV2_ATOM__Sequence)),
      instance_(plugin, features.Rate(), features.List()), block_(block), noise_(noise),
      period_(period) {
    if (!instance_.ok())
        throw std::runtime_error("the plug-in refused to be instantiated");
    Connect(host, features.MaxBlock(), controls);
    // audioIn_ is filled by Connect, so this check can only follow it; Run indexes noise_ by audio
    // input and relies on it. Spare noise channels simply go unused.
    if (audioIn_.size() > noise_.size())
        throw std::runtime_error("the plug-in has more audio inputs than the noise channels");
    instance_.Activate();
}

// Sorts the ports by class and gives each its storage. The plug-in keeps the raw addresses, so the
// inner vectors must not be resized afterwards.
void Lv2Runner::Connect(const LilvHost& host, int maxBlock,
                        const std::map<std::string, float>& controls) {
    const LilvPlugin* plugin = instance_.plugin();
    const uint32_t ports = instance_.Ports();
    buffers_.resize(ports);
    atoms_.resize(ports);
    for (uint32_t p = 0; p < ports; p++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, host.inputPort);
        if (lilv_port_is_a(plugin, port, host.controlPort)) {
            auto set = controls.find(instance_.Symbol(p));
            // A value set for an output control is ignored; inputs not named in the map keep the
            // value the instance already holds.
            if (input && set != controls.end())
                instance_.Control(p) = set->second;
            instance_.ConnectControl(p);
        } else if (lilv_port_is_a(plugin, port, host.audioPort) ||
                   lilv_port_is_a(plugin, port, host.cvPort)) {
            // Sized for the largest block of the run, not just block_. Audio inputs get a buffer
            // here too, but Run points them at the noise before the first block.
            buffers_[p].assign(static_cast<size_t>(maxBlock), 0.0f);
            instance_.Connect(p, buffers_[p].data());
            if (lilv_port_is_a(plugin, port, host.audioPort))
                (input ? audioIn_ : audioOut_).push_back(p);
        } else if (lilv_port_is_a(plugin, port, host.atomPort)) {
            atoms_[p].assign(kAtomWords, 0);
            (input ? atomIn_ : atomOut_).push_back(p);
            instance_.Connect(p, atoms_[p].data());
        } else if (!lilv_port_has_property(plugin, port, host.optionalPort)) {
            throw std::runtime_error("port " + instance_.Symbol(p) +
                                     " is of a kind this host does not know");
        }
    }
    // An empty sequence on every atom input, for every run.
    for (uint32_t p : atomIn_) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms_[p].data());
        // The size of an atom leaves out its own header, so a sequence with no events counts just
        // its 8-byte body.
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->atom.type = atomSequenceType_;
    }
}

// Rounds up to whole blocks: 100 frames at a block of 64 run as 128, and the returned count says
// 128, so a rate must be computed from that and not from the request. Reconnecting ports and
// resetting atoms fall inside the timed span.
Lv2Runner::Trial Lv2Runner::Run(long frames) {
    const auto block = static_cast<uint32_t>(block_);
    long done = 0;
    const double start = ThreadSeconds();
    while (done < frames) {
        // An input port is only read (the LV2 contract), hence the noise may stay const.
        for (size_t c = 0; c < audioIn_.size(); c++)
            instance_.Connect(audioIn_[c], const_cast<float*>(noise_[c].data() + position_));
        // The host's part of an atom output: its capacity, before every run.
        for (uint32_t p : atomOut_) {
            auto* atom = reinterpret_cast<LV2_Atom*>(atoms_[p].data());
            // The plug-in overwrites this field with the size it wrote, so the capacity has to be
            // restored each time: 65536 bytes less the 8-byte header is 65528.
            atom->size = static_cast<uint32_t>(kAtomWords * sizeof(uint64_t) - sizeof(LV2_Atom));
            atom->type = 0;
        }
        instance_.Run(block);
        // Kept before the step forward, so that OutInRms can find the input that produced the
        // current output.
        lastPosition_ = position_;
        position_ += block_;
        // A block may start just below period_ and read past it, which is why the noise is longer
        // than its period. With a period of 262144 and blocks of 1000, the last start is 262000,
        // and the next would be 263000, so it returns to 0.
        if (position_ >= period_)
            position_ = 0;
        done += block_;
    }
    return {ThreadSeconds() - start, done};
}

// Compares sums of squares; with as many outputs as inputs the sample counts cancel. Doubling
// every sample makes out four times in, and the root gives 2. Silent input gives 0 instead of a
// division by zero.
double Lv2Runner::OutInRms() const {
    double out = 0, in = 0;
    for (uint32_t p : audioOut_)
        for (int i = 0; i < block_; i++)
            out += static_cast<double>(buffers_[p][static_cast<size_t>(i)]) *
                   buffers_[p][static_cast<size_t>(i)];
    for (size_t c = 0; c < audioIn_.size(); c++)
        for (long i = 0; i < block_; i++) {
            double v = noise_[c][static_cast<size_t>(lastPosition_ + i)];
            in += v * v;
        }
    return in > 0 ? std::sqrt(out / in) : 0.0;
}

// Looks at the last block only, so a NaN or infinity in an earlier block shows up only if it
// persists.
bool Lv2Runner::OutputFinite() const {
    for (uint32_t p : audioOut_)
        for (int i = 0; i < block_; i++)
            if (!std::isfinite(buffers_[p][static_cast<size_t>(i)]))
                return false;
    return true;
}
