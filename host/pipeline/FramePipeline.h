// The way every buffer of a file takes through the add-on, shared by `process` and
// `play`: read, preamp on the input's own samples, to 44100 Hz and 16 bits where the
// input is not that already (libsoxr, TPDF dither), each pair of channels through a
// plug-in object of its own (a lone channel fed to both of its inputs, its left result
// kept), and back to the output's rate, dithered to 16 bits again where the output takes
// 16-bit samples. 44100 Hz input of at most 16 bits goes through with no conversion at
// all: the output is exactly what the add-on makes of it. Every dither of eqhost's is
// here (TPDF, one generator on the way in and one on the way out).
#ifndef EQHOST_FRAME_PIPELINE_H
#define EQHOST_FRAME_PIPELINE_H

#include "AddOnRate.h"
#include "AudioReader.h"
#include "Conversion.h"
#include "DSPPlugin.h"
#include "LoudnessMeter.h"
#include "ResampleThread.h"
#include "Resampler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FramePipeline {
public:
    // One plug-in object per pair of the input's channels (PairsFor), each given Init
    // for 44100 Hz stereo; or, with mixToStereo, one object and stereo output (play).
    // outputRate: the rate the output is written at (the input's, unless its
    // container takes other rates only); int16Output: the output takes 16-bit samples
    // also after resampling (OutputPlan::TakesInt16); resampleThreads: the resampling
    // to 44100 Hz and back to outputRate run on threads of their own (ResampleThread),
    // a few buffers ahead of and behind the equalizer, with the same output.
    FramePipeline(AudioReader& in, const std::vector<DSPPlugin*>& plugins, size_t bufferFrames,
                  double preampGain, int outputRate, bool mixToStereo = false,
                  bool int16Output = false, bool resampleThreads = false);

    static size_t PairsFor(int channels) { return (static_cast<size_t>(channels) + 1) / 2; }

    // Runs the next buffer; the output frames it made, 0 at the end. A buffer may make
    // no frame while a resampler fills, so 0 means the end only with Ended().
    size_t Next();
    bool Ended() const { return ended; }
    int Channels() const { return outChannels; }
    // The output of the last Next: 16-bit samples as the add-on made them (no
    // resampling on the way out) or dithered back (int16Output), else float ones.
    bool Int16Output() const { return !(outResampler || outThread) || int16Out; }
    const int16_t* Int16Samples() const;
    const float* FloatSamples() const;
    // Clipped on the way in and by the equalizer, of AddOnFrames() times Channels()
    // samples at 44100 Hz; and on the way to 16 bits after resampling (out), of the
    // output's samples.
    const ClipCounts& Clipped() const { return clips; }
    // The frames that went through the equalizer so far.
    int64_t AddOnFrames() const { return addOnFrames; }
    bool Resampled() const { return inResampler || inThread || outResampler || outThread; }
    // From the next buffer on, every frame read is added to meter (the input's channels
    // and rate, before the preamp); null stops it.
    void MeasureInput(LoudnessMeter* meter) { inputMeter = meter; }

private:
    // Reads the next buffer and runs it through the add-on, into addOn; the frames
    // it made there.
    size_t RunBuffer();
    // The next buffer read as float, scaled by the preamp and mixed as asked: its
    // frames in got; sets readEnded. Nothing once the input thread has the last one.
    const float* ReadFloat(size_t& got);
    // RunBuffer with the input thread: posts what was read and takes the 16-bit
    // samples of an earlier buffer into addOn; their frames. Sets finishing.
    size_t FromInputThread(const float* source, size_t got);
    // Next with the output thread: posts a buffer and takes the output of an earlier one.
    size_t NextThroughThread();
    // Runs frames of 44100 Hz 16-bit samples in addOn through the plug-in objects.
    void Equalize(size_t frames);
    size_t Emit(size_t frames);

    AudioReader& in;
    std::vector<DSPPlugin*> plugins;
    size_t bufferFrames;
    double preampGain;
    bool mix;
    bool int16Out;
    bool resampleThreads;
    int inChannels;
    int outChannels;
    bool ended = false;
    bool finishing = false; // the add-on has had its last frames
    bool readEnded = false;
    std::unique_ptr<Resampler> inResampler;
    std::unique_ptr<ResampleThread> inThread;
    bool allPostedIn = false; // the last buffer read went to inThread
    std::unique_ptr<Resampler> outResampler;
    std::unique_ptr<ResampleThread> outThread;
    bool allPosted = false; // the last buffer went to outThread
    Tpdf dither;            // to 16 bits for the add-on
    Tpdf outDither;         // back to 16 bits after resampling
    ClipCounts clips;
    int64_t addOnFrames = 0;
    LoudnessMeter* inputMeter = nullptr;
    std::vector<int16_t> read16;
    std::vector<float> readFloat;
    std::vector<float> at44100;
    std::vector<int16_t> addOn; // 44100 Hz, 16 bits, outChannels
    std::vector<int16_t> pair;
    std::vector<float> addOnFloat;
    std::vector<float> resampled;
    std::vector<int16_t> dithered;
};

#endif
