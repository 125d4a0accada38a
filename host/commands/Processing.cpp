/*
 * Equalizes one file from opening it to committing its output, and words the result. ProcessFile
 * plans the output from the job and the facts of the opened input, then pulls buffers through a
 * FramePipeline, and an OutputGain when the loudness is matched, into an OutputTarget. Metadata
 * follows the last samples and the commit comes last, so a failure on the way leaves the output
 * uncommitted. Each call has its own reader and plug-in objects, while the add-on, the options and
 * the batch's claims are shared between calls. The counts gathered in FileReport feed SummaryLine,
 * which like ClippingHint only builds text.
 */
#include "Processing.h"

#include "Duration.h"
#include "FramePipeline.h"
#include "HostError.h"
#include "LoudnessMatch.h"
#include "Metadata.h"
#include "OutputGain.h"
#include "OutputTarget.h"
#include "Progress.h"
#include "Signals.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr size_t kBufferFrames = 4096;

InputFacts FactsOf(const AudioReader& in) {
    InputFacts facts;
    facts.path = in.Path();
    facts.format = in.Format();
    facts.rate = in.Rate();
    facts.channels = in.Channels();
    facts.frames = in.Frames();
    facts.framesExact = in.FramesExact();
    facts.bitRate = in.BitRate();
    // Null when libavformat does not read this input; the stream fields then keep the defaults of
    // InputFacts.
    if (const FfmpegInput* av = in.Ffmpeg()) {
        facts.demuxer = av->Demuxer();
        facts.codec = av->Codec();
        facts.stream = av->Stream();
        facts.otherStreams = av->OtherStreams();
        facts.int16Exact = av->Int16Exact();
    }
    return facts;
}

// The TagLib class that reads the tags and pictures of an input libavformat reads whose
// container keeps them in a tag TagLib writes, and libavformat copies no picture of
// (a WavPack file's APE tag; an MP4 file's go along with its other streams).
TagLibFile InputTagLib(const AudioReader& in) {
    const FfmpegInput* av = in.Ffmpeg();
    const AudioFormat* own = av ? FormatByDemuxer(av->Demuxer(), av->Codec()) : nullptr;
    return own && own->tags == TagHome::TagLib && own->tagLib != TagLibFile::Mp4 ? own->tagLib
                                                                                 : TagLibFile::None;
}

} // namespace

OutputRequest RequestOf(const Job& job, const ProcessOptions& options) {
    OutputRequest request;
    request.output = job.output;
    request.format = job.format;
    request.formatFromName = job.formatFromName;
    request.stream = IsOutputStream(job.output);
    // RunProcess also calls this with default options to check names early. Bits is then Keep and
    // quality -1, and the values given by the user count only from ProcessFile.
    request.bits = options.bits;
    request.quality = options.quality;
    // --output-dir names each output after its input; -o and --in-place name it.
    request.nameFollows = !job.format && !job.formatFromName && job.output != job.input &&
                          job.output != "-" && !request.stream;
    return request;
}

PluginSet NewPlugins(AddOn& addOn, const AudioReader& in) {
    PluginSet set;
    for (size_t p = 0; p < FramePipeline::PairsFor(in.Channels()); p++) {
        set.objects.push_back(addOn.NewPlugin());
        if (!set.objects.back()->Init(kAddOnRate, 2, false))
            throw HostError(in.Path() + ": the equalizer refused 44100 Hz stereo");
        // plugins borrows the pointers that objects owns, so a set has to outlive the pipeline it
        // is handed to. In ProcessFile it does, being declared before the pipeline.
        set.plugins.push_back(set.objects.back().get());
    }
    return set;
}

FileReport ProcessFile(AddOn& addOn, const Job& job, const ProcessOptions& options,
                       Progress* progress) {
    auto start = std::chrono::steady_clock::now();
    AudioReader in(job.input, job.track);
    OutputPlan plan = PlanOutput(RequestOf(job, options), FactsOf(in));
    // Only a name that the plan changed is checked here. The claim is tried last and only for a
    // path that may be written, so a skipped or refused output claims nothing.
    if (plan.path != job.output) {
        OutputCheck check = CheckOutput(job.input, plan.path, options.clobber);
        if (check.verdict == OutputCheck::Write && options.claims &&
            !options.claims->Claim(plan.path))
            check = {OutputCheck::Refuse, plan.path + ": another input of this batch writes it; "
                                                      "name this one's output with -o"};
        if (check.verdict != OutputCheck::Write)
            throw OutputNotWritten(check);
    }
    // Matching the loudness reads and equalizes the file twice.
    double passes = options.matchLoudness ? 2 : 1;
    // In seconds of input audio, with -1 for an unknown length. 441000 frames at 44100 Hz announce
    // 10 s, or 20 s when the loudness is matched.
    if (progress)
        progress->Announce(in.Frames() >= 0 ? passes * static_cast<double>(in.Frames()) / in.Rate()
                                            : -1);
    std::optional<LoudnessMatch> match;
    std::optional<OutputGain> gain;
    if (options.matchLoudness) {
        // This is the whole first pass, and it reports to the same progress. When no match is
        // found, gain stays empty and the file is written unscaled, but the match still gets its
        // note below.
        match = MeasureMatch(addOn, job.input, job.track, plan, options.preampGain, progress);
        if (match->Matched())
            gain.emplace(match->Gain(), plan.TakesInt16());
    }
    // Made after the measuring pass, so the pass that is written starts from newly initialized
    // objects.
    PluginSet set = NewPlugins(addOn, in);

    // Read before the target is opened because its constructor already needs the extra tags, and
    // before the commit, which may replace this very input.
    SourceMetadata metadata = ReadSourceMetadata(job.input, in.Container(), in.Encoding(),
                                                 in.FileTags(), InputTagLib(in));
    OutputTarget out(plan.path, plan, in.FileTags(), ExtraTagsFor(metadata, plan));
    // A gain after the equalizer takes float samples after resampling, and dithers once.
    FramePipeline path(in, set.plugins, kBufferFrames, options.preampGain, plan.rate, false,
                       plan.TakesInt16() && !gain, true);
    FileReport report;
    report.input = in.Path();
    report.output = out.Name();
    int64_t frames = 0;
    int64_t counted = 0;
    for (;;) {
        ThrowIfInterrupted();
        size_t got = path.Next();
        // Gains work on single samples and writes on frames: 4096 stereo frames are 8192 samples.
        size_t count = got * static_cast<size_t>(path.Channels());
        if (gain && path.Int16Output())
            gain->Apply(path.Int16Samples(), count);
        else if (gain)
            gain->Apply(path.FloatSamples(), count);
        // With a gain the samples come from the gain's own buffer. Its type is asked for
        // separately from the pipeline's, since float samples may go in and 16-bit ones come out.
        if (gain && gain->Int16Output())
            out.Write(gain->Int16Samples(), got);
        else if (gain)
            out.Write(gain->FloatSamples(), got);
        else if (path.Int16Output())
            out.Write(path.Int16Samples(), got);
        else
            out.Write(path.FloatSamples(), got);
        frames += static_cast<int64_t>(got);
        if (progress) {
            // Counts input frames read since the last turn, not frames written, because the
            // announced length is in input time and a resampled output has a different number of
            // frames.
            progress->Add(static_cast<double>(in.FramesRead() - counted) / in.Rate());
            counted = in.FramesRead();
        }
        // Tested after the write, so that frames delivered together with the end are not lost.
        if (path.Ended())
            break;
    }
    // Known only once the input has been read to its end. Strict mode throws here, before Finish
    // and Commit; otherwise the text becomes the report's warning.
    std::string shortfall = in.Shortfall();
    if (!shortfall.empty() && options.strict)
        throw HostError(shortfall + "; with --strict nothing is written");
    // The order matters: Finish completes the audio, KeepMetadata then works on the finished file
    // through its descriptor, and Commit puts it in place. The last interrupt test stands right
    // before the commit.
    out.Finish();
    in.Close();
    ThrowIfInterrupted();
    // A Matroska input's ReplayGain values, which TagLib does not read, come from its
    // writer, which left them out.
    if (plan.format && plan.format->tags == TagHome::Muxer)
        for (const std::string& key : out.OldReplayGain())
            metadata.extra.emplace_back(key, std::vector<std::string>{});
    KeptMetadata kept = KeepMetadata(metadata, out.FinishedFd(), plan, out.Name());
    ThrowIfInterrupted();
    out.Commit(job.mark);

    // Output clipping can arise in the pipeline, in the target and in the gain, so the three
    // counts are added up under out.
    report.clipped = path.Clipped();
    report.clipped.out += out.Clipped();
    if (gain)
        report.clipped.out += gain->Clipped();
    // Frames times the output's channels: 44100 stereo frames make 88200 samples.
    report.samples = static_cast<uint64_t>(frames) * static_cast<uint64_t>(plan.channels);
    // The equalizer's channels are the input's, which an output may not hold all of.
    report.addOnSamples =
        static_cast<uint64_t>(path.AddOnFrames()) * static_cast<uint64_t>(path.Channels());
    report.notes = plan.Notes();
    report.notes.insert(report.notes.end(), kept.notes.begin(), kept.notes.end());
    report.warning = shortfall;
    report.warnings = kept.warnings;
    if (match) {
        double peak = gain ? gain->Peak() : 0;
        report.notes.push_back(MatchNote(*match, peak, plan.samples == FileSamples::Float));
        std::string clipWarning =
            MatchClipWarning(out.Name(), *match, peak, gain ? gain->Clipped() + out.Clipped() : 0);
        if (!clipWarning.empty())
            report.warnings.push_back(clipWarning);
    }
    report.audioSeconds = static_cast<double>(in.FramesRead()) / in.Rate();
    report.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string SummaryLine(const FileReport& r) {
    // strtod takes the leading number of this text, so a run of 0.097 s shown as "0.10 s" still
    // gets its speed. From 60 s on the raw time decides, whatever form the text has.
    const std::string took = WallTime(r.wallSeconds);
    std::string line =
        r.input + " -> " + r.output + ": " + Clock(r.audioSeconds) + " of audio in " + took;
    // Shorter runs time little but opening the files. Judged by the time as shown, so
    // that "in 0.10 s" always comes with its speed.
    if (r.wallSeconds >= 60 || std::strtod(took.c_str(), nullptr) >= kMinTimedSeconds) {
        char speed[32];
        std::snprintf(speed, sizeof speed, " (%.1fx real time)", r.audioSeconds / r.wallSeconds);
        line += speed;
    }
    uint64_t clipped = r.clipped.Total();
    line += ", " + std::to_string(clipped) + (clipped == 1 ? " sample" : " samples") + " clipped";
    if (clipped > 0) {
        // The stage with the largest share of its own samples.
        double share = 0;
        uint64_t of = 0;
        bool addOnRate = false;
        // Compares shares, not counts: 10 of 88200 is 0.011% and 30 of 192000 is 0.016%, so the
        // second wins. A tie keeps the stage considered first, and a stage without samples is
        // passed over, which also avoids dividing by zero.
        auto consider = [&](uint64_t count, uint64_t samples, bool atAddOn) {
            if (count == 0 || samples == 0)
                return;
            double part = static_cast<double>(count) / static_cast<double>(samples);
            if (part > share) {
                share = part;
                of = samples;
                addOnRate = atAddOn;
            }
        };
        consider(r.clipped.in, r.addOnSamples, true);
        consider(r.clipped.equalizer, r.addOnSamples, true);
        consider(r.clipped.out, r.samples, false);
        if (of > 0) {
            std::string atAddOnRate = " at " + std::to_string(kAddOnRate) + " Hz";
            char text[64];
            double percent = 100.0 * share;
            // Two significant digits keep a small share from rounding to nothing: 0.015625 prints
            // as 0.016%, while 12.4 prints as 12%.
            std::snprintf(text, sizeof text,
                          percent >= 10 ? " (%.0f%% of %llu%s)" : " (%.2g%% of %llu%s)", percent,
                          static_cast<unsigned long long>(of),
                          addOnRate && r.addOnSamples != r.samples ? atAddOnRate.c_str() : "");
            line += text;
        }
    }
    line += ClipStages(r.clipped);
    for (const std::string& note : r.notes)
        line += "; " + note;
    return line;
}

std::string ClippingHint(size_t clippedFiles, size_t files, bool automaticPreamp, double preampDb) {
    if (clippedFiles == 0)
        return "";
    std::string which =
        files == 1 ? "the output"
                   : std::to_string(clippedFiles) + " of " + std::to_string(files) + " outputs";
    char text[256];
    // The suggested value is rounded down and then lowered by 3 dB: a measured -6.4 dB gives -7
    // and so suggests -10.
    if (automaticPreamp)
        std::snprintf(text, sizeof text,
                      "%s clipped even at --preamp auto (%.1f dB): peaks in the music overshoot "
                      "the steady response; a lower --preamp, such as %.0f, leaves more headroom",
                      which.c_str(), preampDb, std::floor(preampDb) - 3);
    else
        std::snprintf(text, sizeof text,
                      "%s clipped: --preamp auto lowers the input by the equalizer's peak boost so "
                      "that the output stays under full scale",
                      which.c_str());
    return text;
}
