// What an input holds besides its audio comes out with it: cover pictures and every
// tag (TagLib reads the outputs back), ReplayGain values measured anew on the output
// (checked against libebur128 on the decoded output), and the broadcast-WAV, iXML, cue
// and marker chunks of RIFF and AIFF files (libsndfile and the raw bytes read back).
// Whatever the output's container has no place for is named in a warning.

#include "HostFixture.h"

#include <ebur128.h>
#include <sndfile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <concepts>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The gains are far from flat, so the processed audio differs from the input and a ReplayGain
// value carried over unchanged would no longer fit it.
const BandGains kGains = {6, 6, 3, 0, 0, 0, 3, 6, 6, 6};

// Runs a command line with its output thrown away. With set -e, commands joined by semicolons stop
// at the first that fails. std::system gives back an encoded wait status, so only the comparison
// with 0 means something.
int Shell(const std::string& command) {
    return std::system(("{ set -e; " + command + "; } >/dev/null 2>&1").c_str());
}

// Single quotes keep the shell from splitting or expanding the path; the path must not hold a
// single quote itself.
std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// Reads the file raw: istreambuf_iterator skips no whitespace, and the binary mode changes no line
// ends. A file that does not open gives an empty vector, not an error.
std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pictures of an MP3, FLAC, Ogg Vorbis or Opus file, their bytes.
std::vector<std::vector<char>> Pictures(const std::string& path) {
    std::vector<std::vector<char>> pictures;
    // The false leaves the audio properties unread, since only the tags matter here. A file TagLib
    // cannot open leaves a null pointer, which fails every cast below, so the result is empty.
    TagLib::FileRef ref(path.c_str(), false);
    TagLib::File* file = ref.file();
    auto add = [&](const TagLib::ByteVector& data) {
        pictures.emplace_back(data.begin(), data.end());
    };
    // Each container keeps pictures in its own place: FLAC in picture blocks of the file, MP3 in
    // APIC frames of its ID3v2 tag, the Ogg codecs inside the Vorbis comment. FLAC is tried first
    // and the Ogg files are told by the type of their tag, so Vorbis and Opus need no cast of
    // their own.
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        for (auto* picture : flac->pictureList())
            add(picture->data());
    } else if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        // The tag pointer may be null, as the call does not ask for a missing tag to be made.
        if (mpeg->ID3v2Tag())
            for (auto* frame : mpeg->ID3v2Tag()->frameList("APIC"))
                add(dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)->picture());
    } else if (file) {
        if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag()))
            for (auto* picture : xiph->pictureList())
                add(picture->data());
    }
    return pictures;
}

// Reads one tag through TagLib's common property names, so that a test can use the same key for
// every container. An absent key gives an empty string, while a file that cannot be read gives a
// text of its own: a test that expects a tag to be gone cannot pass on a broken output.
std::string Property(const std::string& path, const char* key) {
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull())
        return "(unreadable)";
    TagLib::PropertyMap map = ref.file()->properties();
    return map.contains(key) ? map[key].toString().to8Bit(true) : "";
}

// Loudness in LUFS, and the highest sample of any channel on a linear scale where 1.0 is full
// scale. A file that does not open leaves all at zero, so callers check frames before they trust
// the rest.
struct Measured {
    double lufs = 0, peak = 0;
    int64_t frames = 0;
};

// Decodes the whole file with libsndfile and feeds it to libebur128, which gives the tests a
// reading that does not come from the host's own output.
Measured Measure(const std::string& path) {
    Measured m;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return m;
    // The sample peak mode must be asked for here, or the peak queries after the loop would fail.
    // It is the plain sample peak, not the oversampled true peak.
    ebur128_state* state = ebur128_init(static_cast<unsigned>(info.channels),
                                        static_cast<unsigned long>(info.samplerate),
                                        EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    // Room for 4096 interleaved frames, so 8192 floats for a stereo file.
    std::vector<float> buffer(4096 * static_cast<size_t>(info.channels));
    sf_count_t got;
    // sf_readf_float counts in frames, not single samples, and ebur128_add_frames_float expects
    // the same unit, so got passes through unscaled.
    while ((got = sf_readf_float(file, buffer.data(), 4096)) > 0) {
        ebur128_add_frames_float(state, buffer.data(), static_cast<size_t>(got));
        m.frames += got;
    }
    // The integrated loudness is gated over the whole programme, so it can be asked for only after
    // the last frame has gone in.
    ebur128_loudness_global(state, &m.lufs);
    // libebur128 keeps a peak for each channel, while a track has one ReplayGain peak: the
    // greatest of them.
    for (unsigned c = 0; c < static_cast<unsigned>(info.channels); c++) {
        double peak = 0;
        ebur128_sample_peak(state, c, &peak);
        m.peak = std::max(m.peak, peak);
    }
    ebur128_destroy(&state);
    sf_close(file);
    return m;
}

// Adds a picture to an Ogg file through TagLib: ffmpeg's Ogg writer takes none.
bool AddOggPicture(const std::string& path, const std::vector<char>& png) {
    TagLib::FileRef ref(path.c_str(), false);
    // The null check comes before the tag is asked for, so an unreadable file ends in false, as
    // does a file whose tag is not a Vorbis comment.
    auto* xiph = ref.file() ? dynamic_cast<TagLib::Ogg::XiphComment*>(ref.file()->tag()) : nullptr;
    if (!xiph)
        return false;
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/png");
    picture->setData(TagLib::ByteVector(png.data(), static_cast<unsigned>(png.size())));
    // The comment takes ownership of the picture, so it is not deleted here.
    xiph->addPicture(picture);
    return ref.save();
}

// RIFF chunk bytes: id, little-endian size, body, pad byte.
std::string RiffChunk(const char* id, const std::string& body) {
    // Exactly four characters are taken from id, so a shorter name needs its trailing space, as in
    // "cue ".
    std::string out(id, 4);
    // The size field counts the body alone. A body of 9 bytes is written with size 9 but takes 10
    // bytes in the file, the last being the pad that keeps the next chunk on an even offset.
    uint32_t size = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; i++)
        out += static_cast<char>(size >> (8 * i));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

// Lowest byte first, whatever the machine's own order: 4000, which is 0x0FA0, becomes A0 0F 00 00.
std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; i++)
        out += static_cast<char>(v >> (8 * i));
    return out;
}

// A bext body: description, originator, reference, date, time, time reference.
std::string BextBody() {
    // 602 bytes are the fixed part of a bext chunk, with no coding history after it. The zero fill
    // also ends each text field that is shorter than its slot. The offsets below follow from the
    // field widths: 256 for the description, 32 each for originator and reference (288, 320), 10
    // for the date (330), 8 for the time (338) and 8 for the time reference (346).
    std::string body(602, '\0');
    std::memcpy(body.data(), "Take 3 of the brass section", 27);
    std::memcpy(body.data() + 256, "Studio B desk", 13);
    std::memcpy(body.data() + 288, "REF-0042", 8);
    std::memcpy(body.data() + 320, "2024-05-01", 10);
    std::memcpy(body.data() + 330, "12:34:56", 8);
    // The time reference is 64 bits, low half first. Both halves are non-zero, so a half that is
    // lost or swapped shows up when they are read back.
    std::string time = Le32(123456789) + Le32(1);
    std::memcpy(body.data() + 338, time.data(), 8);
    body[346] = 1; // version
    return body;
}

// A count, then 24 bytes for each point: id, play order position, the chunk the point lies in,
// chunk start, block start and sample offset. The points fall at samples 4000 and 8000, and the
// body is 4 + 2 * 24 = 52 bytes long.
std::string CueBody() {
    std::string body = Le32(2);
    for (uint32_t id = 1; id <= 2; id++)
        body += Le32(id) + Le32(0) + "data" + Le32(0) + Le32(0) + Le32(id * 4000);
    return body;
}

// Each label starts with the id of the cue point it names, so the ids must match those of CueBody.
// The terminators are added by hand because joining a literal to a std::string drops its own.
// "Chorus" gets two of them: 4 + 6 + 2 = 12 bytes is even, so RiffChunk adds no pad.
std::string AdtlBody() {
    std::string labl1 = Le32(1) + "Verse" + std::string(1, '\0');
    std::string labl2 = Le32(2) + "Chorus" + std::string(2, '\0');
    return "adtl" + RiffChunk("labl", labl1) + RiffChunk("labl", labl2);
}

const char* const kIxml = "<?xml version=\"1.0\"?><BWFXML><PROJECT>Session</PROJECT></BWFXML>";

// Appends the chunks of a broadcast WAV to a WAV file sox made and mends its RIFF size.
bool AddBroadcastChunks(const std::string& path) {
    // The new chunks go after everything already in the file, which therefore has to end on an
    // even byte.
    std::vector<char> bytes = Bytes(path);
    std::string extra = RiffChunk("bext", BextBody()) + RiffChunk("iXML", kIxml) +
                        RiffChunk("cue ", CueBody()) + RiffChunk("LIST", AdtlBody());
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    // The RIFF size leaves out the 8 bytes of the id and of the size field itself. It is taken
    // after the insertion, so that it covers the new chunks; with the old value a reader could
    // stop before them.
    std::string size = Le32(static_cast<uint32_t>(bytes.size() - 8));
    std::memcpy(bytes.data() + 4, size.data(), 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Looks for the part as one unbroken run of bytes at any offset, so a test need not know where the
// host places a chunk.
bool Contains(const std::vector<char>& bytes, const std::string& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

} // namespace

// A case of a table prints as its name.
template <class Case>
requires std::same_as<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// HostTest already is a gtest fixture, so the parameter comes from the interface alone;
// TestWithParam would bring in a second Test base.
template <class Case> using Cases = ::testing::WithParamInterface<Case>;

// The extension of input decides which encoder ffmpeg uses and how the cover gets into the file.
struct TaggedCase {
    const char* name;
    const char* input;  // made by ffmpeg with a cover, ReplayGain values and an album artist
    const char* output; // empty: in place
};

class TaggedFiles : public HostTest, public Cases<TaggedCase> {};

// Builds an input whose ReplayGain tags are deliberately stale, runs the host on it, then compares
// the output's tags with a fresh measurement of that output.
TEST_P(TaggedFiles, KeepTheirPicturesAndTagsWithReplayGainMeasuredAnew) {
    const TaggedCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    std::string png = File("cover.png");
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i color=c=red:s=16x16 -frames:v 1 " + Quote(png)), 0);
    std::string in = File(c.input);
    std::string ext = in.substr(in.rfind('.'));
    bool ogg = ext == ".ogg" || ext == ".opus";
    // Maps the audio and the picture into one file. The PNG is copied rather than encoded again,
    // which is what allows the byte for byte comparison at the end. For Ogg the option stays empty
    // and AddOggPicture does the work after ffmpeg has run.
    std::string cover =
        ogg ? "" : " -i " + Quote(png) + " -map 0 -map 1 -c:v copy -disposition:v attached_pic";
    std::string make =
        "ffmpeg -f lavfi -i sine=500:d=3 -ac 2" + cover +
        " -metadata title=Song -metadata album_artist='The Band'"
        " -metadata REPLAYGAIN_TRACK_GAIN='-6.50 dB' -metadata REPLAYGAIN_TRACK_PEAK=0.9 " +
        (ext == ".mp3" ? "-id3v2_version 3 " : "") + Quote(in);
    ASSERT_EQ(Shell(make), 0) << make;
    if (ogg) {
        ASSERT_TRUE(AddOggPicture(in, Bytes(png)));
    }
    // Checks the input before the host sees it, so that a cover or tag ffmpeg did not write is not
    // mistaken for one the host lost.
    ASSERT_EQ(Pictures(in).size(), 1u);
    ASSERT_EQ(Property(in, "REPLAYGAIN_TRACK_GAIN"), "-6.50 dB");

    std::string out = *c.output ? File(c.output) : in;
    RunResult run = *c.output ? Host({"process", in, "-o", out})
                              : Host({"process", in, "-o", in, "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Nothing is lost in these conversions, so not even a warning may appear.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("ReplayGain recomputed"), std::string::npos) << run.out;

    std::vector<std::vector<char>> pictures = Pictures(out);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0], Bytes(png));
    EXPECT_EQ(Property(out, "TITLE"), "Song");
    EXPECT_EQ(Property(out, "ALBUMARTIST"), "The Band");
    Measured m = Measure(out);
    ASSERT_GT(m.frames, 0);
    double gain = std::strtod(Property(out, "REPLAYGAIN_TRACK_GAIN").c_str(), nullptr);
    // ReplayGain aims at -18 LUFS: an output measured at -20 LUFS needs +2.00 dB. Rounding the tag
    // to two decimals can move it by up to 0.005, and the tolerance is just above that. strtod
    // stops at the " dB" suffix.
    EXPECT_NEAR(gain, -18.0 - m.lufs, 0.006) << Property(out, "REPLAYGAIN_TRACK_GAIN");
    EXPECT_NE(Property(out, "REPLAYGAIN_TRACK_GAIN"), "-6.50 dB");
    double peak = std::strtod(Property(out, "REPLAYGAIN_TRACK_PEAK").c_str(), nullptr);
    // A peak written with six decimals is off by at most 0.0000005, which this tolerance allows.
    EXPECT_NEAR(peak, m.peak, 1e-6);
    char gainText[32];
    // The summary must print the same gain as the tag, with its sign even when positive, such as
    // "track gain +2.00 dB".
    std::snprintf(gainText, sizeof gainText, "track gain %+.2f dB", gain);
    EXPECT_NE(run.out.find(gainText), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Outputs, TaggedFiles,
                         ::testing::Values(TaggedCase{"mp3_in_place", "a.mp3", ""},
                                           TaggedCase{"flac_in_place", "a.flac", ""},
                                           TaggedCase{"ogg_in_place", "a.ogg", ""},
                                           TaggedCase{"opus_in_place", "a.opus", ""},
                                           TaggedCase{"flac_to_mp3", "a.flac", "b.mp3"},
                                           TaggedCase{"mp3_to_flac", "a.mp3", "b.flac"},
                                           TaggedCase{"flac_to_opus", "a.flac", "b.opus"},
                                           TaggedCase{"ogg_to_flac", "a.ogg", "b.flac"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A FLAC output holds the input's text tags in its Vorbis comment under the names
// libsndfile gives them (a comment as COMMENT, not libavformat's DESCRIPTION), and no
// encoder tag of the writer's own; libsndfile reads every one of them back.
TEST_F(HostTest, AFlacOutputHoldsTheTextTagsUnderLibsndfilesNames) {
    WriteGainsFile(Settings(), kGains);
    std::string in = File("tagged.wav"), out = File("tagged.flac");
    const std::pair<const char*, const char*> tags[] = {
        {"title", "Song"}, {"artist", "Band"}, {"album", "Album"},  {"comment", "Notes"},
        {"date", "2020"},  {"genre", "Rock"},  {"copyright", "Us"}, {"track", "7"}};
    std::string make = "ffmpeg -f lavfi -i sine=500:d=1 -ac 2";
    // The values go to the shell unquoted, so none of them may hold a space.
    for (const auto& [key, value] : tags)
        make += std::string(" -metadata ") + key + "=" + value;
    ASSERT_EQ(Shell(make + " " + Quote(in)), 0) << make;
    RunResult run = Host({"process", in, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;

    // Opened as a FLAC file rather than through a FileRef, to see the raw field names of the
    // Vorbis comment and not TagLib's common ones.
    TagLib::FLAC::File flac(out.c_str(), false);
    ASSERT_TRUE(flac.isValid());
    ASSERT_NE(flac.xiphComment(), nullptr);
    const TagLib::Ogg::FieldListMap& fields = flac.xiphComment()->fieldListMap();
    const std::pair<const char*, const char*> expected[] = {
        {"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Album"},  {"COMMENT", "Notes"},
        {"DATE", "2020"},  {"GENRE", "Rock"},  {"COPYRIGHT", "Us"}, {"TRACKNUMBER", "7"}};
    for (const auto& [key, value] : expected) {
        // Stops the test before the lookup below, since a const map cannot add a missing key.
        ASSERT_TRUE(fields.contains(key)) << key;
        EXPECT_EQ(fields[key].toString().to8Bit(true), value) << key;
    }
    EXPECT_FALSE(fields.contains("DESCRIPTION"));
    EXPECT_FALSE(fields.contains("ENCODER"));

    SF_INFO info = {};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // The string belongs to the open file, so it is compared before sf_close. It is null when
    // there is no comment, which the next line turns into an empty string.
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    EXPECT_STREQ(comment ? comment : "", "Notes");
    sf_close(file);
}

// An album gain describes several tracks together and cannot be measured from one file, so it has
// to go, while the track gain beside it is replaced.
TEST_F(HostTest, AlbumReplayGainIsDroppedWithAWarningThatNamesIt) {
    WriteGainsFile(Settings(), kGains);
    std::string in = File("a.flac");
    ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=500:d=2 -metadata REPLAYGAIN_ALBUM_GAIN='-3.00 dB' "
                    "-metadata REPLAYGAIN_TRACK_GAIN='-3.00 dB' " +
                    Quote(in)),
              0);
    RunResult run = Host({"process", in, "-o", in, "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: " + in + ": REPLAYGAIN_ALBUM_GAIN not kept"),
              std::string::npos)
        << run.err;
    // An unreadable file would give "(unreadable)" here, so an empty string means that the tag is
    // really gone.
    EXPECT_EQ(Property(in, "REPLAYGAIN_ALBUM_GAIN"), "");
    EXPECT_NE(Property(in, "REPLAYGAIN_TRACK_GAIN"), "-3.00 dB");
}

// Where format is set, the case passes --format to the host as well as the output's name.
struct ChunkCase {
    const char* name;
    const char* output; // empty: in place
    const char* format; // --format, or empty
};

class BroadcastWav : public HostTest, public Cases<ChunkCase> {};

TEST_P(BroadcastWav, KeepsItsDescriptionIxmlCuePointsAndLabels) {
    const ChunkCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    std::string in = File("a.wav");
    // One second at 48000 Hz gives the 48000 frames expected below. Chunks after the audio that
    // were taken for samples would make that count larger.
    ASSERT_EQ(Shell("sox -n -r 48000 -c 2 -b 24 " + Quote(in) + " synth 1 sine 300"), 0);
    ASSERT_TRUE(AddBroadcastChunks(in));
    std::string out = *c.output ? File(c.output) : in;
    std::vector<std::string> args = {"process", in, "-o", out};
    if (!*c.output)
        args.push_back("--in-place");
    if (*c.format) {
        args.push_back("--format");
        args.push_back(c.format);
    }
    RunResult run = Host(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::vector<char> bytes = Bytes(out);
    // Only the chunk bodies are searched for, so the host is free in the order and position of the
    // chunks, but must keep every byte of them.
    EXPECT_TRUE(Contains(bytes, BextBody()));
    EXPECT_TRUE(Contains(bytes, kIxml));
    EXPECT_TRUE(Contains(bytes, CueBody()));
    EXPECT_TRUE(Contains(bytes, AdtlBody()));
    SF_INFO info = {};
    SNDFILE* file = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    EXPECT_EQ(info.frames, 48000);
    // The mask strips the sample encoding and leaves the container, which decides what can be read
    // back and where the size field lies.
    int container = info.format & SF_FORMAT_TYPEMASK;
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) {
        // libsndfile reads the description and the cue points back.
        SF_BROADCAST_INFO bext = {};
        ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        EXPECT_STREQ(bext.description, "Take 3 of the brass section");
        // The originator is a fixed field of 32 characters, so the 13 that were written are
        // compared by length.
        EXPECT_EQ(std::string(bext.originator, 13), "Studio B desk");
        EXPECT_EQ(bext.time_reference_low, 123456789u);
        EXPECT_EQ(bext.time_reference_high, 1u);
        SF_CUES cues = {};
        ASSERT_EQ(sf_command(file, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
        ASSERT_EQ(cues.cue_count, 2u);
        // The second point has id 2, and CueBody puts it at 2 * 4000.
        EXPECT_EQ(cues.cue_points[1].sample_offset, 8000u);
    }
    sf_close(file);
    // The size fields take in the chunks: the file's length, less the first 8 bytes.
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) {
        uint32_t riff;
        // Copied out rather than read through a cast pointer, since the bytes carry no alignment.
        // The comparison takes the machine to be little-endian, as the file is.
        std::memcpy(&riff, bytes.data() + 4, 4);
        EXPECT_EQ(riff, bytes.size() - 8);
    } else if (container == SF_FORMAT_W64) {
        uint64_t riff;
        std::memcpy(&riff, bytes.data() + 16, 8);
        EXPECT_EQ(riff, bytes.size());
    } else if (container == SF_FORMAT_RF64) {
        // RF64 keeps its real size in the ds64 chunk, which starts at byte 12. After its 4 byte id
        // and 4 byte size comes the 64-bit RIFF size, at byte 20.
        uint64_t riff;
        std::memcpy(&riff, bytes.data() + 20, 8);
        EXPECT_EQ(riff, bytes.size() - 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, BroadcastWav,
                         ::testing::Values(ChunkCase{"wav_in_place", "", ""},
                                           ChunkCase{"to_rf64", "b.rf64", "rf64"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The AIFF counterpart of the broadcast WAV test: the chunks are built by hand, in big-endian
// order, and appended to a file sox made.
TEST_F(HostTest, AiffMarkersAndCommentsAreKeptInPlace) {
    WriteGainsFile(Settings(), kGains);
    std::string in = File("a.aiff");
    ASSERT_EQ(Shell("sox -n -r 44100 -c 1 -b 16 " + Quote(in) + " synth 1 sine 300"), 0);
    // MARK: two markers (id, position, name); COMT: one comment on marker 1.
    auto be16 = [](unsigned v) {
        return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    auto be32 = [&](uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); };
    // The names are Pascal strings, a length byte and then the text. "Intro" takes 6 bytes and
    // "End" 4, both even, so neither needs a pad and the body is 2 + 12 + 10 = 24 bytes. The last
    // literal is split because E is a hex digit and would otherwise be read as part of the \x03
    // escape.
    std::string mark = be16(2) + be16(1) + be32(1000) + "\x05Intro" + be16(2) + be32(30000) +
                       "\x03"
                       "End";
    // One comment: count, time stamp, marker id, text length 9, the text and a pad byte. That
    // makes 20 bytes, of which the chunk size counts 19, hence the - 1 where the header is put
    // together.
    std::string comt = be16(1) + be32(0) + be16(1) + be16(9) + "Good take" + std::string(1, '\0');
    std::vector<char> bytes = Bytes(in);
    std::string extra = "MARK" + be32(static_cast<uint32_t>(mark.size())) + mark + "COMT" +
                        be32(static_cast<uint32_t>(comt.size()) - 1) + comt;
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    std::string size = be32(static_cast<uint32_t>(bytes.size() - 8));
    std::memcpy(bytes.data() + 4, size.data(), 4);
    {
        // The inner scope closes the stream, so the bytes are on disk before the host opens the
        // file.
        std::ofstream out(in, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    RunResult run = Host({"process", in, "-o", in, "--in-place"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<char> after = Bytes(in);
    // The marker chunk must come back whole, header included. For the comment only the id and the
    // text are checked, so its other fields are not pinned down.
    EXPECT_TRUE(Contains(after, "MARK" + be32(static_cast<uint32_t>(mark.size())) + mark));
    EXPECT_TRUE(Contains(after, "COMT"));
    EXPECT_TRUE(Contains(after, "Good take"));
    SF_INFO info = {};
    SNDFILE* file = sf_open(in.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file);
    EXPECT_EQ(info.frames, 44100);
    SF_CUES cues = {};
    ASSERT_EQ(sf_command(file, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
    ASSERT_EQ(cues.cue_count, 2u);
    EXPECT_EQ(cues.cue_points[1].sample_offset, 30000u);
    sf_close(file);
    EXPECT_EQ(after.size() % 2, 0u);
    // The FORM size is big-endian. The casts through unsigned char keep a byte of 0x80 or more
    // from being sign-extended and setting the higher bits.
    EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(after[4])) << 24 |
                  static_cast<size_t>(static_cast<unsigned char>(after[5])) << 16 |
                  static_cast<size_t>(static_cast<unsigned char>(after[6])) << 8 |
                  static_cast<unsigned char>(after[7]),
              after.size() - 8);
}

// The last two fields are pieces of the expected message, which the test puts together, so their
// wording must match the host's exactly.
struct LossCase {
    const char* name;
    const char* input;  // "bwf": the broadcast WAV; "cover": a FLAC file with a cover
    const char* output; // the output's name; "-" standard output
    const char* where;  // in the warning: what has no place
    const char* what;   // in the warning: what is not kept
};

class Lost : public HostTest, public Cases<LossCase> {};

// Losing metadata is not an error: the run must still succeed, and the warning has to name the
// output, the container and what was dropped.
TEST_P(Lost, MetadataIsNamedInAWarning) {
    const LossCase& c = GetParam();
    WriteGainsFile(Settings(), kGains);
    std::string in;
    if (std::string(c.input) == "bwf") {
        in = File("a.wav");
        ASSERT_EQ(Shell("sox -n -r 44100 -c 2 -b 16 " + Quote(in) + " synth 0.5 sine 300"), 0);
        ASSERT_TRUE(AddBroadcastChunks(in));
    } else {
        in = File("a.flac");
        std::string png = File("cover.png");
        ASSERT_EQ(Shell("ffmpeg -f lavfi -i color=c=red:s=16x16 -frames:v 1 " + Quote(png)), 0);
        ASSERT_EQ(Shell("ffmpeg -f lavfi -i sine=500:d=0.5 -i " + Quote(png) +
                        " -map 0 -map 1 -c:v copy -disposition:v attached_pic -metadata title=Song "
                        "-metadata REPLAYGAIN_TRACK_GAIN='-1.00 dB' " +
                        Quote(in)),
                  0);
    }
    // "-" must reach the host bare; passed through File it would become a path in the test's
    // directory.
    std::string out = std::string(c.output) == "-" ? "-" : File(c.output);
    RunResult run = Host({"process", in, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string name = out == "-" ? "standard output" : out;
    // The list comes straight after "has no place for", so an extra item at its front fails the
    // match as well as a missing one.
    std::string expected = std::string(c.where) + " has no place for " + c.what + "; not kept";
    EXPECT_NE(run.err.find("eqhost: warning: " + name + ": " + expected), std::string::npos)
        << run.err;
}

// What the broadcast WAV holds that only a WAV-like container keeps.
constexpr const char* kBroadcastChunks = "bext (broadcast description, originator, time "
                                         "reference), iXML, cue points and markers (LIST adtl)";

// The two cover cases differ by the title: a WAV file has room for it, so it is not in that
// warning, while a WAV stream cannot keep it and its warning lists it first.
INSTANTIATE_TEST_SUITE_P(
    Containers, Lost,
    ::testing::Values(LossCase{"bext_into_flac", "bwf", "b.flac", "a FLAC file", kBroadcastChunks},
                      LossCase{"bext_into_aiff", "bwf", "b.aiff", "an AIFF file", kBroadcastChunks},
                      // libsndfile's Wave64 reader would take chunks after the audio for audio.
                      LossCase{"bext_into_w64", "bwf", "b.w64", "a Wave64 file", kBroadcastChunks},
                      LossCase{"cover_into_wav", "cover", "b.wav", "a WAV file",
                               "REPLAYGAIN_TRACK_GAIN and cover art (1 picture)"},
                      LossCase{"bext_into_a_stream", "bwf", "-", "a WAV stream written as it comes",
                               kBroadcastChunks},
                      LossCase{"cover_into_a_stream", "cover", "-",
                               "a WAV stream written as it comes",
                               "title, REPLAYGAIN_TRACK_GAIN and cover art (1 picture)"}),
    [](const auto& p) { return std::string(p.param.name); });
