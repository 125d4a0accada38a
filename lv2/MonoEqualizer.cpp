#include "MonoEqualizer.h"

#include <algorithm>
#include <new>

MonoEqualizer* MonoEqualizer::Create(double sampleRate) {
    Equalizer* stereo = Equalizer::Create(sampleRate);
    if (!stereo)
        return nullptr;
    MonoEqualizer* eq = new (std::nothrow) MonoEqualizer(stereo);
    if (!eq) {
        delete stereo;
        return nullptr;
    }
    eq->stereo_->Connect(kInRight, const_cast<float*>(eq->silence_));
    eq->stereo_->Connect(kOutRight, eq->discard_);
    return eq;
}

void MonoEqualizer::Connect(uint32_t port, void* data) {
    if (port == kMonoIn)
        in_ = static_cast<const float*>(data);
    else if (port == kMonoOut)
        out_ = static_cast<float*>(data);
    else if (port >= kMonoFirstControl)
        stereo_->Connect(StereoControlPort(port), data);
}

void MonoEqualizer::Run(uint32_t frameCount) {
    if (!in_ || !out_)
        return;
    // The stereo instance's ramps and fades count frames, not calls, and its filters
    // give the same samples for any split: the pieces sound as one run would. The
    // controls are read again each piece, but a host does not change them within a run.
    // A run of no frames still reaches it, as it does the stereo plug-in.
    uint32_t done = 0;
    do {
        const uint32_t count = std::min(frameCount - done, kPieceFrames);
        stereo_->Connect(kInLeft, const_cast<float*>(in_ + done));
        stereo_->Connect(kOutLeft, out_ + done);
        stereo_->Run(count);
        done += count;
    } while (done < frameCount);
}
