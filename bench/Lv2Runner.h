// One instance of an LV2 plug-in run at one block size on a stereo noise source: the
// control inputs at their defaults or at the values set by symbol, every other port
// connected to a buffer of its own, the audio inputs moved through the noise block by
// block as a host hands over successive periods.
#pragma once

#include "LilvHost.h"
#include "Lv2Features.h"
#include "PluginInstance.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Lv2Runner {
public:
    // Throws std::runtime_error when the plug-in cannot be instantiated or a port needs
    // something this host does not give. The noise is read, never written; each of its
    // channels holds at least MaxBlock frames more than its period.
    Lv2Runner(const LilvHost& host, Lv2Features& features, const LilvPlugin* plugin, int block,
              const std::map<std::string, float>& controls,
              const std::vector<std::vector<float>>& noise, long period);
    Lv2Runner(const Lv2Runner&) = delete;
    Lv2Runner& operator=(const Lv2Runner&) = delete;

    // Runs whole blocks for at least `frames` frames; returns the CPU time this thread
    // spent, in seconds, and the frames run.
    struct Trial {
        double seconds;
        long frames;
    };
    Trial Run(long frames);

    // The RMS of the output over the RMS of the input, over the last block run, and
    // whether every output sample of it was finite: that the controls took effect and
    // the plug-in works, without a look inside.
    double OutInRms() const;
    bool OutputFinite() const;

private:
    void Connect(const LilvHost& host, int maxBlock, const std::map<std::string, float>& controls);

    uint32_t atomSequenceType_;
    PluginInstance instance_;
    int block_;
    const std::vector<std::vector<float>>& noise_;
    long period_;
    long position_ = 0;
    long lastPosition_ = 0;
    std::vector<std::vector<float>> buffers_;
    // Atom buffers as 64-bit words: an atom sequence must be 8-byte aligned.
    std::vector<std::vector<uint64_t>> atoms_;
    std::vector<uint32_t> audioIn_, audioOut_, atomIn_, atomOut_;
};
