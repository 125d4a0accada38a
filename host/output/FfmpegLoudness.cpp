/*
 * Decodes an audio file with FFmpeg and measures its integrated loudness and sample peak with
 * libebur128. The file, decoder, converter and measurement are set up in that order, since the
 * later ones take their parameters from the earlier. Then each packet is sent to the decoder,
 * Drain pulls out the frames that are ready, and Measure converts and adds them. All steps share
 * one Decoding, which frees whatever was set up when a HostError ends the work early.
 */
#include "FfmpegLoudness.h"

#include "HostError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <ebur128.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ebur128_state* state = nullptr;
    std::vector<float> samples;

    Decoding() = default;
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    // FFmpeg's free functions accept members that are still null, so a half-built Decoding can be
    // destroyed; ebur128_destroy reads through its pointer, hence the test.
    ~Decoding() {
        if (state)
            ebur128_destroy(&state);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// The decoded frames of d.frame, as interleaved float samples, into the measurement.
bool Measure(Decoding& d) {
    int channels = d.codec->ch_layout.nb_channels;
    // nb_samples counts per channel: 1152 samples in 2 channels need 2304 floats. The rate does
    // not change in the conversion, so the output needs no more room than this.
    d.samples.resize(static_cast<size_t>(d.frame->nb_samples) * static_cast<size_t>(channels));
    auto* out = reinterpret_cast<uint8_t*>(d.samples.data());
    int got = swr_convert(d.resampler, &out, d.frame->nb_samples,
                          const_cast<const uint8_t**>(d.frame->extended_data), d.frame->nb_samples);
    if (got < 0)
        return false;
    ebur128_add_frames_float(d.state, d.samples.data(), static_cast<size_t>(got));
    return true;
}

// Takes every frame the decoder has ready; false on a decoding error.
bool Drain(Decoding& d) {
    for (;;) {
        int status = avcodec_receive_frame(d.codec, d.frame);
        // EAGAIN means that the decoder wants another packet, AVERROR_EOF that it has been
        // flushed; neither is an error.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0 || !Measure(d))
            return false;
        av_frame_unref(d.frame);
    }
}

} // namespace

Loudness MeasureLoudnessThroughFfmpeg(const std::string& path, const std::string& name) {
    const std::string cannot = name + ": cannot read the output back to measure its loudness";
    Decoding d;
    if (!d.packet || !d.frame ||
        avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(d.format, nullptr) < 0)
        throw HostError(cannot);
    const AVCodec* decoder = nullptr;
    int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        throw HostError(cannot);
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec ||
        avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(d.codec, decoder, nullptr) < 0)
        throw HostError(cannot);
    int channels = d.codec->ch_layout.nb_channels;
    // Layout and rate are the same on both sides of the converter; only the sample format changes,
    // to the interleaved float that Measure hands on.
    if (channels <= 0 || d.codec->sample_rate <= 0 ||
        swr_alloc_set_opts2(&d.resampler, &d.codec->ch_layout, AV_SAMPLE_FMT_FLT,
                            d.codec->sample_rate, &d.codec->ch_layout, d.codec->sample_fmt,
                            d.codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(d.resampler) < 0)
        throw HostError(cannot);
    d.state = ebur128_init(static_cast<unsigned>(channels),
                           static_cast<unsigned long>(d.codec->sample_rate),
                           EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!d.state)
        throw HostError(name + ": cannot measure the loudness of " + std::to_string(channels) +
                        " channels");
    while (av_read_frame(d.format, d.packet) >= 0) {
        // Packets of other streams, such as a cover picture, are dropped unsent. The packet is
        // released before the status is tested, so it is done with on either path.
        bool ours = d.packet->stream_index == stream;
        int status = ours ? avcodec_send_packet(d.codec, d.packet) : 0;
        av_packet_unref(d.packet);
        if (status < 0 || !Drain(d))
            throw HostError(cannot + ": it does not decode");
    }
    // A null packet tells the decoder that the input is over, so it gives out the frames it held
    // back; without it they would be missing from the measurement.
    avcodec_send_packet(d.codec, nullptr);
    if (!Drain(d))
        throw HostError(cannot + ": it does not decode");
    Loudness loudness;
    if (ebur128_loudness_global(d.state, &loudness.lufs) != EBUR128_SUCCESS)
        throw HostError(name + ": cannot measure the output's loudness");
    for (unsigned c = 0; c < static_cast<unsigned>(channels); c++) {
        double peak = 0;
        ebur128_sample_peak(d.state, c, &peak);
        // The file's peak is that of its highest channel: 0.5 and 0.8 give 0.8, where 1.0 is full
        // scale.
        loudness.peak = std::max(loudness.peak, peak);
    }
    return loudness;
}
