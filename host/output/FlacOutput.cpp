/*
 * Writes FLAC by handing samples to an FfmpegOutput on an encoder thread, then adds the text tags
 * to the finished file with TagLib. Write only posts blocks; the thread's callbacks pass them to
 * the writer. Close drains and ends the thread before it touches the writer itself, and the tags
 * come last because TagLib needs a complete file.
 */
#include "FlacOutput.h"

#include "HostError.h"

#include <sndfile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/tfilestream.h>
#include <taglib/xiphcomment.h>

namespace {

// libavformat's FLAC writer and libavcodec's encoder, as FfmpegOutput takes them.
constexpr FfmpegFacts kFlacFacts = {"flac", "flac", "FLAC", "flac", true, true, 0, 0, 0, {}, 0};

// Plans keep a pointer to their format, so the altered copy is static and outlives them. It is
// built once, on first use.
OutputPlan ThroughFfmpeg(const OutputPlan& plan) {
    static const AudioFormat kFlacFormat = [] {
        AudioFormat format = *FormatByName("flac");
        format.ffmpeg = &kFlacFacts;
        return format;
    }();
    OutputPlan through = plan;
    through.format = &kFlacFormat;
    through.muxer = kFlacFacts.muxer;
    return through;
}

} // namespace

// A plan whose format already names an FFmpeg encoder is turned down, as are other depths, such as
// 8 bits.
bool FlacOutput::Takes(const OutputPlan& plan) {
    return plan.container == SF_FORMAT_FLAC && !(plan.format && plan.format->ffmpeg) &&
           (plan.encoding == SF_FORMAT_PCM_16 || plan.encoding == SF_FORMAT_PCM_24);
}

// The writer gets no tags, since WriteTextTags adds them. The callbacks capture this and run on
// the encoder's thread.
FlacOutput::FlacOutput(int out, const std::string& fileName, const OutputPlan& flacPlan,
                       const Tags& textTags)
    : fd(out), name(fileName), tags(textTags), plan(ThroughFfmpeg(flacPlan)),
      writer(std::make_unique<FfmpegOutput>(fd, name, plan)),
      encoder(std::make_unique<EncoderThread>(
          plan.channels, [this](const int16_t* s, size_t n) { writer->Write(s, n); },
          [this](const float* s, size_t n) { writer->Write(s, n); })) {}

FlacOutput::~FlacOutput() {
    encoder.reset();
}

void FlacOutput::Write(const int16_t* samples, size_t frames) {
    encoder->Post(samples, frames);
}

void FlacOutput::Write(const float* samples, size_t frames) {
    encoder->Post(samples, frames);
}

void FlacOutput::Close() {
    encoder->Drain();
    encoder.reset();
    // The writer's counts, now that its thread has ended.
    framesWritten = writer->FramesWritten();
    clipped = writer->Clipped();
    // Finishes the container; WriteTextTags opens the file anew and must find it whole.
    writer->Close();
    WriteTextTags();
}

void FlacOutput::WriteTextTags() {
    if (tags.empty())
        return;
    // Reopens the file through its descriptor, which works for one without a name too.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    TagLib::FileStream stream(path.c_str(), false);
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!stream.isOpen() || !file.isValid())
        throw HostError(name + ": cannot open the finished output to add its tags");
    // The argument true creates the comment block if the file has none.
    TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
    for (const auto& [kind, text] : tags)
        if (const char* field = VorbisName(kind))
            comment->addField(
                field, TagLib::String(TagTextFor(SF_FORMAT_FLAC, text), TagLib::String::UTF8));
    if (!file.save())
        throw HostError(name + ": cannot write the tags into the finished output");
}
