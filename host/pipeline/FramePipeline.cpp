/*
 * Pulls audio from the reader, brings it to 44100 Hz 16-bit samples in addOn, runs the plug-ins
 * over them and, where the output rate differs, resamples the result. Next calls RunBuffer, which
 * reads, converts and equalizes, and hands its frames to Emit or to the output thread. The end
 * travels the same way: an empty read leads to finishing, some calls later if an input thread
 * still holds buffers, and finishing flushes the output resampler and leads to ended. Int16Samples
 * and FloatSamples point at the last call's output, so use it before calling Next again.
 */
#include "FramePipeline.h"

#include "BufferPath.h"

#include <algorithm>

namespace {

// Several channels to two for listening: 5.1 (L R C LFE Ls Rs) as the usual downmix
// without the LFE, others with the odd-numbered channels left, the even-numbered ones
// right, and a last lone channel on both; scaled so that full scale stays in range.
void MixToStereo(const float* in, size_t frames, int channels, float* out) {
    size_t n = static_cast<size_t>(channels);
    for (size_t f = 0; f < frames; f++) {
        const float* s = in + f * n;
        float left = 0, right = 0, weight = 0;
        if (channels == 6) {
            constexpr float kSide = 0.7071f;
            left = s[0] + kSide * (s[2] + s[4]);
            right = s[1] + kSide * (s[2] + s[5]);
            // The sum of the factors on each side, about 2.414: with all channels at 1.0, left is
            // 2.414 / 2.414 = 1.0.
            weight = 1 + 2 * kSide;
        } else {
            // Five channels give left (s0 + s2 + s4) / 3 and right (s1 + s3 + s4) / 3; the bound c
            // + 1 < n leaves the lone s4 to the branch below.
            for (size_t c = 0; c + 1 < n; c += 2) {
                left += s[c];
                right += s[c + 1];
                weight += 1;
            }
            if (n % 2) {
                left += s[n - 1];
                right += s[n - 1];
                weight += 1;
            }
        }
        out[2 * f] = left / weight;
        out[2 * f + 1] = right / weight;
    }
}

} // namespace

FramePipeline::FramePipeline(AudioReader& reader, const std::vector<DSPPlugin*>& objects,
                             size_t frames, double gain, int outputRate, bool mixToStereo,
                             bool int16Output, bool threads)
    : in(reader), plugins(objects), bufferFrames(frames), preampGain(gain), mix(mixToStereo),
      int16Out(int16Output), resampleThreads(threads), inChannels(reader.Channels()),
      outChannels(mixToStereo ? 2 : reader.Channels()) {
    // Resampling on the way in is set up for outChannels, not inChannels, because ReadFloat has
    // already mixed by then. At most one of thread and resampler exists for each direction, and
    // neither when the rate is 44100 Hz already.
    if (in.Rate() != kAddOnRate && resampleThreads)
        inThread = std::make_unique<ResampleThread>(in.Rate(), kAddOnRate, outChannels, true);
    else if (in.Rate() != kAddOnRate)
        inResampler = std::make_unique<Resampler>(in.Rate(), kAddOnRate, outChannels);
    if (outputRate != kAddOnRate && resampleThreads)
        outThread =
            std::make_unique<ResampleThread>(kAddOnRate, outputRate, outChannels, int16Output);
    else if (outputRate != kAddOnRate)
        outResampler = std::make_unique<Resampler>(kAddOnRate, outputRate, outChannels);
}

const int16_t* FramePipeline::Int16Samples() const {
    if (outThread)
        return outThread->Int16Samples();
    return outResampler ? dithered.data() : addOn.data();
}

const float* FramePipeline::FloatSamples() const {
    return outThread ? outThread->FloatSamples() : resampled.data();
}

size_t FramePipeline::Next() {
    if (ended)
        return 0;
    if (outThread)
        return NextThroughThread();
    size_t made = Emit(RunBuffer());
    // The last call may return frames and set ended at once, so a caller has to use what Next made
    // before it looks at Ended.
    ended = finishing;
    return made;
}

size_t FramePipeline::NextThroughThread() {
    // The equalizer fills the next buffers while the thread resamples those before.
    outThread->Release();
    if (!allPosted) {
        size_t frames = RunBuffer();
        outThread->Post(addOn.data(), frames, finishing);
        allPosted = finishing;
    }
    size_t made = 0;
    // Nothing is taken until kAhead buffers are pending, so the first calls can return 0 with
    // ended still false. Once the last buffer is posted, RunBuffer is not called again and each
    // call takes one pending buffer until none is left.
    if (allPosted || outThread->Pending() >= ResampleThread::kAhead) {
        outThread->Take();
        clips.out += outThread->Clipped();
        made = outThread->Frames();
    }
    ended = allPosted && outThread->Pending() == 0;
    return made;
}

size_t FramePipeline::RunBuffer() {
    size_t inCh = static_cast<size_t>(inChannels);
    size_t outCh = static_cast<size_t>(outChannels);
    bool mixing = mix && inChannels > 2;
    // With two channels or fewer, mixing needs no float: stereo is copied and mono is doubled,
    // both exactly. More channels are summed and divided, so they have to take the float way and
    // be dithered.
    bool viaFloat = !in.Int16Exact() || inResampler || inThread || mixing;
    size_t frames44 = 0;

    if (!viaFloat) {
        // At most 16 bits at 44100 Hz: the samples themselves, scaled by the preamp.
        read16.resize(bufferFrames * inCh);
        size_t got = in.Read(read16.data(), bufferFrames);
        // Only a read of 0 frames marks the end; a short read does not. The last pass therefore
        // carries no new frames and serves to flush whatever comes after.
        finishing = got == 0;
        // The meter has to come before ScaleInt16, which applies the preamp to the same buffer in
        // place.
        if (inputMeter)
            inputMeter->Add(read16.data(), got);
        clips.in += ScaleInt16(read16.data(), got * inCh, preampGain);
        addOn.resize(got * outCh);
        if (mix && inChannels == 1)
            for (size_t f = 0; f < got; f++)
                addOn[2 * f] = addOn[2 * f + 1] = read16[f];
        else
            std::copy_n(read16.begin(), got * outCh, addOn.begin());
        frames44 = got;
    } else {
        size_t got = 0;
        const float* source = ReadFloat(got);
        if (inThread) {
            frames44 = FromInputThread(source, got);
        } else {
            finishing = readEnded;
            size_t frames = got;
            if (inResampler) {
                at44100.clear();
                inResampler->Process(source, got, at44100);
                // Finish gets out the frames the resampler still holds, so the pass with got == 0
                // can yield audio after all; without it the end of the file would be cut off.
                if (finishing)
                    inResampler->Finish(at44100);
                source = at44100.data();
                frames = at44100.size() / outCh;
            }
            addOn.resize(frames * outCh);
            clips.in += FloatToInt16(source, addOn.data(), frames * outCh, dither);
            frames44 = frames;
        }
    }

    Equalize(frames44);
    addOnFrames += static_cast<int64_t>(frames44);
    return frames44;
}

const float* FramePipeline::ReadFloat(size_t& got) {
    size_t inCh = static_cast<size_t>(inChannels);
    bool mixing = mix && inChannels > 2;
    if (inThread && allPostedIn)
        return nullptr; // everything read is with the thread already
    readFloat.resize(bufferFrames * inCh);
    got = readEnded ? 0 : in.Read(readFloat.data(), bufferFrames);
    readEnded = got == 0;
    if (inputMeter)
        inputMeter->Add(readFloat.data(), got);
    auto gain = static_cast<float>(preampGain);
    if (gain != 1.0f)
        for (size_t i = 0; i < got * inCh; i++)
            readFloat[i] *= gain;
    if (mixing) {
        at44100.resize(got * 2);
        MixToStereo(readFloat.data(), got, inChannels, at44100.data());
        // After the swap the mixed samples are in readFloat and at44100 is free again. RunBuffer
        // relies on this: it clears at44100 and resamples into it while still reading the samples
        // returned here.
        readFloat.swap(at44100);
    } else if (mix && inChannels == 1) {
        at44100.resize(got * 2);
        for (size_t f = 0; f < got; f++)
            at44100[2 * f] = at44100[2 * f + 1] = readFloat[f];
        readFloat.swap(at44100);
    }
    return readFloat.data();
}

size_t FramePipeline::FromInputThread(const float* source, size_t got) {
    // The thread resamples the buffers read before while the equalizer runs.
    inThread->Release();
    if (!allPostedIn) {
        inThread->Post(source, got, readEnded);
        allPostedIn = readEnded;
    }
    size_t frames = 0;
    if (allPostedIn || inThread->Pending() >= ResampleThread::kAhead) {
        inThread->Take();
        clips.in += inThread->Clipped();
        frames = inThread->Frames();
        size_t count = frames * static_cast<size_t>(outChannels);
        // Copied because Equalize changes addOn in place and works on that buffer alone.
        addOn.assign(inThread->Int16Samples(), inThread->Int16Samples() + count);
    } else {
        addOn.clear();
    }
    // Later than readEnded: buffers read before the end may still be pending here, and finishing
    // too early would drop them.
    finishing = allPostedIn && inThread->Pending() == 0;
    return frames;
}

void FramePipeline::Equalize(size_t frames) {
    if (frames == 0)
        return;
    size_t ch = static_cast<size_t>(outChannels);
    if (ch == 2) {
        ProcessFrames(*plugins[0], addOn.data(), frames);
        clips.equalizer += CountClipped(addOn.data(), frames * 2);
        return;
    }
    pair.resize(frames * 2);
    for (size_t p = 0; p < PairsFor(outChannels); p++) {
        size_t left = 2 * p;
        // Three channels make the pairs (0, 1) and (2, 2); five make (0, 1), (2, 3) and (4, 4).
        size_t right = left + 1 < ch ? left + 1 : left; // a lone channel feeds both inputs
        for (size_t f = 0; f < frames; f++) {
            pair[2 * f] = addOn[f * ch + left];
            pair[2 * f + 1] = addOn[f * ch + right];
        }
        ProcessFrames(*plugins[p], pair.data(), frames);
        for (size_t f = 0; f < frames; f++) {
            addOn[f * ch + left] = pair[2 * f];
            if (right != left)
                addOn[f * ch + right] = pair[2 * f + 1];
        }
    }
    // Counted in addOn rather than in pair, so that a lone channel, fed to both inputs, counts
    // once.
    clips.equalizer += CountClipped(addOn.data(), frames * ch);
}

size_t FramePipeline::Emit(size_t frames) {
    if (!outResampler)
        return frames;
    size_t ch = static_cast<size_t>(outChannels);
    addOnFloat.resize(frames * ch);
    Int16ToFloat(addOn.data(), addOnFloat.data(), frames * ch);
    // Process and Finish both add to resampled, so it has to be emptied for each buffer. With
    // frames at 0 the call still matters, as Finish may bring out the last samples.
    resampled.clear();
    outResampler->Process(addOnFloat.data(), frames, resampled);
    if (finishing)
        outResampler->Finish(resampled);
    if (int16Out) {
        dithered.resize(resampled.size());
        clips.out += FloatToInt16(resampled.data(), dithered.data(), resampled.size(), outDither);
    }
    return resampled.size() / ch;
}
