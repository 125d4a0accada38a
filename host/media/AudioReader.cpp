#include "AudioReader.h"

#include "ByteOrder.h"
#include "ChunkScan.h"
#include "DecodedSample.h"
#include "HostError.h"
#include "LibraryText.h"
#include "RiffLists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// The scanner's view of an input's bytes.
ChunkReader ReaderOf(InputBytes& bytes) {
    return [&bytes](int64_t offset, void* into, int64_t count) {
        return bytes.ReadAt(offset, into, count);
    };
}

constexpr int64_t kUnknownSize = 0xFFFFFFFFLL;
// A stream of at most this many bytes is read whole before libsndfile sees it: a
// quarter of a second of CD audio, so a live stream starts without a noticeable wait.
constexpr int64_t kWholeStream = 1 << 16;

// Whether the scan describes the container libsndfile opened.
bool Describes(const ChunkList& list, int container) {
    switch (container) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return list.kind == ChunkKind::Riff && list.wave;
    case SF_FORMAT_RF64:
        return list.kind == ChunkKind::Rf64 && list.wave;
    case SF_FORMAT_W64:
        return list.kind == ChunkKind::W64;
    case SF_FORMAT_AIFF:
        return list.aiff;
    case SF_FORMAT_CAF:
        return list.kind == ChunkKind::Caf;
    case SF_FORMAT_AU:
        return list.kind == ChunkKind::Au;
    default:
        return false;
    }
}

// sox, writing a WAV or AIFF header to a pipe before it knows the length, gives as the
// audio's size the most whole frames of block bytes under a mark of its own: 0x7FFFF000
// bytes in WAV, 0x7F000000 in AIFF.
bool SoxLeftOpen(ChunkKind kind, int64_t size, int64_t block) {
    int64_t mark = kind == ChunkKind::Riff ? 0x7FFFF000 : kind == ChunkKind::Aiff ? 0x7F000000 : 0;
    return mark > 0 && block > 0 && size == mark / block * block;
}

// libsndfile reads a file whose audio is shorter than its header says to where it
// ends; such a file lost its end. The bytes of audio the header claims, or 0 when the
// file holds them all, the header leaves the length open, or the input is a stream
// (whose length bounds nothing).
int64_t ClaimedAudioBytes(InputBytes& bytes, int container, int64_t block) {
    if (bytes.Stream())
        return 0;
    ChunkList list = ScanChunks(ReaderOf(bytes), {.end = bytes.Length(), .stopAtAudio = true});
    if (!Describes(list, container) || list.audioStart < 0 || list.audioBytes <= 0 ||
        SoxLeftOpen(list.kind, list.audioBytes, block))
        return 0;
    return list.audioBytes > bytes.Length() - list.audioStart ? list.audioBytes : 0;
}

// The offset of a RIFF or RF64 WAVE file's audio and the size its data chunk gives
// (RF64's from its ds64 chunk; 0xFFFFFFFF where that says 0, as a writer to a pipe
// leaves it); false when the file is no such file or its data chunk is not among the
// first bytes.
bool FindWavData(InputBytes& bytes, int64_t& offset, int64_t& size) {
    ChunkList list = ScanChunks(ReaderOf(bytes), {.end = InputBytes::kKept, .stopAtAudio = true});
    if (!list.wave || !list.RiffOrRf64() || list.audio < 0)
        return false;
    offset = list.chunks[static_cast<size_t>(list.audio)].body;
    size = static_cast<int64_t>(list.audioField);
    if (list.kind == ChunkKind::Rf64 && size == kUnknownSize && list.ds64Data > 0)
        size = list.ds64Data;
    return true;
}

// A WAV header whose data size is 0 was written before the writer knew the length when
// its RIFF size (0, 0xFFFFFFFF or one that ends at the audio) does not say more either;
// a RIFF size past the audio tells of chunks after an empty data chunk.
bool NoLengthWritten(InputBytes& bytes, int64_t dataOffset) {
    unsigned char field[4];
    if (bytes.ReadAt(4, field, 4) != 4)
        return false;
    int64_t riff = Le32(field);
    return riff == 0 || riff == kUnknownSize || riff + 8 <= dataOffset;
}

// The offset of a Sun/NeXT (AU) file's audio, the size its header gives, and whether
// its samples are big-endian.
bool FindAuData(InputBytes& bytes, int64_t& offset, int64_t& size, bool& big) {
    ChunkList list = ScanChunks(ReaderOf(bytes), {.end = InputBytes::kKept});
    if (list.kind != ChunkKind::Au)
        return false;
    offset = list.audioStart;
    size = static_cast<int64_t>(list.audioField);
    big = list.bigEndian;
    return true;
}

// On a stream, libsndfile's WAV and AIFF parsers take a chunk of any size before the
// audio on trust, since the stream's length bounds nothing, and never come back from a
// damaged header or one that ends before its audio chunk: such a header must reach its
// audio chunk (WAV's data, AIFF's SSND) within the bytes kept.
bool DamagedStreamHeader(InputBytes& bytes) {
    ChunkList list = ScanChunks(ReaderOf(bytes), {.end = InputBytes::kKept, .stopAtAudio = true});
    if (!list.RiffOrRf64() && !list.aiff)
        return false;
    return list.audio < 0;
}

// libsndfile takes virtual I/O as a file that seeks, so its parsers of chunked
// containers seek past the audio chunk to look for chunks after it, then back to the
// audio. On a stream that look would read the whole audio out of the pipe, so WAV,
// RF64, W64, AIFF, AIFC and CAF streams are parsed as though they ended with the kept
// bytes. (A header longer than those cannot be read from a stream anyway: the seek
// back to its audio would reach past them.)
bool ChunksAfterAudio(InputBytes& bytes) {
    unsigned char magic[4];
    return bytes.ReadAt(0, magic, 4) == 4 && ChunkList::IsContainerMagic(magic);
}

} // namespace

AudioReader::AudioReader(const std::string& filePath, int track) : path(filePath) {
    if (filePath == "-") {
        // Standard input, read once as a stream whatever it is; it stays open.
        path = "standard input";
        fd = STDIN_FILENO;
        Open(track);
        return;
    }
    ownFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fd = ownFd;
    if (ownFd < 0)
        throw HostError(path + ": cannot read: " + std::strerror(errno));
    try {
        Open(track);
    } catch (...) {
        Close();
        throw;
    }
}

AudioReader::AudioReader(int descriptor, const std::string& name, int track)
    : path(name), fd(descriptor) {
    try {
        Open(track);
    } catch (...) {
        Close();
        throw;
    }
}

void AudioReader::Open(int track) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        throw HostError(path + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw HostError(path + ": is a folder, not an audio file");
    bool seekable = (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) && lseek(fd, 0, SEEK_CUR) >= 0;
    int64_t length = seekable ? static_cast<int64_t>(lseek(fd, 0, SEEK_END)) : -1;
    bytes = std::make_unique<InputBytes>(fd, length);
    // libsndfile takes a stream's chunk sizes on trust and never comes back from some
    // damaged ones; a short stream is read whole first and parsed as the file it is.
    bytes->KeepWholeIfShort(kWholeStream);
    if (bytes->Stream() && DamagedStreamHeader(*bytes))
        throw HostError(path + ": a damaged header: no audio chunk in its first MiB");
    HideUnreadableLists(*bytes);
    bytes->HoldToKept(bytes->Stream() && ChunksAfterAudio(*bytes));
    // One open at a time, the reason of a failure taken with it (SndfileOpenLock).
    std::unique_lock<std::mutex> opening(SndfileOpenLock());
    file = sf_open_virtual(InputBytes::Io(), SFM_READ, &info, bytes.get());
    bytes->HoldToKept(false);
    bytes->ForgetRenames(); // only the header parser needs them: the audio is read as it is
    if (!file) {
        int code = sf_error(nullptr);
        std::string reason = SndfileReason(nullptr);
        opening.unlock();
        if (bytes->LostSeek())
            throw HostError(path + ": this file cannot be read from a pipe: its container needs "
                                   "to seek further back than eqhost keeps; give it as a file");
        bool unknown = code == SF_ERR_UNRECOGNISED_FORMAT || code == SF_ERR_MALFORMED_FILE ||
                       code == SF_ERR_UNSUPPORTED_ENCODING;
        if (!unknown)
            throw HostError(path + ": " + reason);
        OpenFfmpeg(track, reason);
        return;
    }
    opening.unlock();
    if (track > 1)
        throw HostError(path + ": --track " + std::to_string(track) +
                        ": the file has 1 audio track");
    if (info.channels <= 0 || info.samplerate <= 0)
        throw HostError(path + ": the file announces no audio");
    container = info.format & SF_FORMAT_TYPEMASK;
    encoding = info.format & SF_FORMAT_SUBMASK;
    tags = ReadTags(file);

    bool mpeg = container == SF_FORMAT_MPEG;
    announced = info.frames == SF_COUNT_MAX ? -1 : static_cast<int64_t>(info.frames);
    // A frame count of an MP3 file without a frame index is an estimate, and so is any
    // count a stream's header gives, except a WAV file's real data size.
    exact = announced >= 0 && !mpeg && !bytes->Stream();
    int64_t block = static_cast<int64_t>(info.channels) * SampleBytes(encoding);
    if (int64_t claimed = ClaimedAudioBytes(*bytes, container, block)) {
        if (block == 0) {
            exact = false;
            damage = "the header promises more audio than the file holds";
        } else {
            // What libsndfile found stays the count where it found more.
            announced = std::max(announced, claimed / block);
            exact = true;
        }
    }
    // A writer to a pipe that does not know the length leaves a size of 0,
    // 0xFFFFFFFF (RF64's ds64 size 0) or sox's mark: such a stream's audio is read as raw samples
    // to its end, as is a WAV file's audio past what its 32-bit sizes can tell. A WAV or RF64
    // stream's real data size is where it ends.
    int64_t dataOffset = 0, dataSize = 0;
    bool wav =
        container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
    bool unknownSize = false, bigEndian = false;
    if (wav && block > 0 && FindWavData(*bytes, dataOffset, dataSize)) {
        bool sox = container != SF_FORMAT_RF64 && SoxLeftOpen(ChunkKind::Riff, dataSize, block);
        unknownSize = bytes->Stream()
                          ? dataSize == kUnknownSize || sox ||
                                (dataSize == 0 && NoLengthWritten(*bytes, dataOffset))
                          : dataSize == kUnknownSize && bytes->Length() - dataOffset > kUnknownSize;
        if (bytes->Stream() && !unknownSize) {
            announced = dataSize / block;
            exact = true;
            // libsndfile would read the chunks after it as audio when the RIFF size
            // promises more.
            bytes->SetEnd(dataOffset + dataSize);
        }
    } else if (container == SF_FORMAT_AU && block > 0 && bytes->Stream() &&
               FindAuData(*bytes, dataOffset, dataSize, bigEndian)) {
        unknownSize = dataSize == 0; // libsndfile reads 0xFFFFFFFF to the end itself
    }
    if (unknownSize) {
        sf_close(file);
        file = nullptr;
        bytes->SetBase(dataOffset);
        ReadRawToEnd(bigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
    }
    if (bytes->Stream() && !exact)
        announced = -1;
}

void AudioReader::OpenFfmpeg(int track, const std::string& sndfileReason) {
    av = std::make_unique<FfmpegInput>(*bytes, path, track, sndfileReason);
    info.samplerate = av->Rate();
    info.channels = av->Channels();
    announced = bytes->Stream() ? -1 : av->Frames();
    exact = false;
    tags = av->FileTags();
}

int64_t AudioReader::BitRate() const {
    if (av)
        return av->BitRate();
    const SampleEncoding& samples = EncodingOf(encoding);
    if (samples.bytes > 0 || bytes->Stream() || announced <= 0 || info.samplerate <= 0)
        return 0;
    return static_cast<int64_t>(std::llround(static_cast<double>(bytes->Length()) * 8 *
                                             info.samplerate / static_cast<double>(announced)));
}

void AudioReader::ReadRawToEnd(int endian) {
    SF_INFO raw = {};
    raw.samplerate = info.samplerate;
    raw.channels = info.channels;
    raw.format = SF_FORMAT_RAW | encoding | endian;
    std::unique_lock<std::mutex> opening(SndfileOpenLock());
    file = sf_open_virtual(InputBytes::Io(), SFM_READ, &raw, bytes.get());
    if (!file)
        throw HostError(path +
                        (bytes->Stream()
                             ? ": cannot read audio of unknown length in this encoding: "
                             : ": cannot read the audio past 4 GiB: ") +
                        SndfileReason(nullptr));
    announced = bytes->Stream() ? -1 : static_cast<int64_t>(raw.frames);
    exact = !bytes->Stream();
}

AudioReader::~AudioReader() {
    Close();
}

bool AudioReader::Usable(sf_count_t got) {
    if (got > 0)
        framesRead += got;
    if (got < 0 || sf_error(file) != SF_ERR_NO_ERROR) {
        damage = bytes->LostSeek() ? "its container needs to seek further back than a pipe allows"
                                   : SndfileReason(file);
        ended = true;
    }
    if (got <= 0)
        ended = true;
    return got > 0;
}

size_t AudioReader::CountDecoded(size_t got, size_t maxFrames) {
    framesRead += static_cast<int64_t>(got);
    ended = got == 0 && maxFrames > 0;
    damage = av->Damage();
    return got;
}

size_t AudioReader::Read(int16_t* samples, size_t maxFrames) {
    if (av && !ended)
        return CountDecoded(av->Read(samples, maxFrames), maxFrames);
    if (ended || !file || maxFrames == 0)
        return 0;
    size_t channels = static_cast<size_t>(info.channels);
    if (Int16Exact()) {
        sf_count_t got = sf_readf_short(file, samples, static_cast<sf_count_t>(maxFrames));
        return Usable(got) ? static_cast<size_t>(got) : 0;
    }
    decoded.resize(maxFrames * channels);
    sf_count_t got = sf_readf_float(file, decoded.data(), static_cast<sf_count_t>(maxFrames));
    if (!Usable(got))
        return 0;
    size_t count = static_cast<size_t>(got) * channels;
    for (size_t i = 0; i < count; i++)
        samples[i] = ToInt16(decoded[i]);
    return static_cast<size_t>(got);
}

size_t AudioReader::Read(float* samples, size_t maxFrames) {
    if (av && !ended)
        return CountDecoded(av->Read(samples, maxFrames), maxFrames);
    if (ended || !file || maxFrames == 0)
        return 0;
    sf_count_t got = sf_readf_float(file, samples, static_cast<sf_count_t>(maxFrames));
    if (!Usable(got))
        return 0;
    size_t count = static_cast<size_t>(got) * static_cast<size_t>(info.channels);
    for (size_t i = 0; i < count; i++)
        samples[i] = FiniteSample(samples[i]);
    return static_cast<size_t>(got);
}

std::string AudioReader::Shortfall() const {
    std::string of = announced >= 0 && exact ? " of " + std::to_string(announced) : "";
    if (!damage.empty())
        return path + ": damaged: read " + std::to_string(framesRead) + of +
               " frames, then: " + damage;
    if (exact && framesRead < announced)
        return path + ": truncated: read " + std::to_string(framesRead) + of +
               " frames the header announces";
    return {};
}

void AudioReader::Close() {
    av.reset();
    if (file)
        sf_close(file);
    file = nullptr;
    if (ownFd >= 0)
        close(ownFd);
    ownFd = -1;
}
