/*
 * Decodes and encodes sound files with libsndfile and turns failures into HostError messages that
 * name the file. A reader opens its source in a constructor, runs the shared checks, then hands
 * out frames until a read returns 0; a running frame count tells a normal end from a truncated
 * file. A writer takes container and codec from one row of the format table and needs an explicit
 * Close for a late failure to reach the caller.
 */
#include "AudioIo.h"

#include "Errors.h"
#include "LibraryText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// Order matters where two rows share a container: FormatByContainer stops at the first match, so
// SF_FORMAT_AIFF gives "aiff", not "aif".
const std::vector<AudioFormat> kFormats = {
    {"wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, ".wav"},
    {"flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16, ".flac"},
    {"aiff", SF_FORMAT_AIFF, SF_FORMAT_PCM_16, ".aiff"},
    {"aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_16, ".aif"},
    {"au", SF_FORMAT_AU, SF_FORMAT_PCM_16, ".au"},
    {"caf", SF_FORMAT_CAF, SF_FORMAT_PCM_16, ".caf"},
    {"w64", SF_FORMAT_W64, SF_FORMAT_PCM_16, ".w64"},
    {"rf64", SF_FORMAT_RF64, SF_FORMAT_PCM_16, ".rf64"},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, ".ogg"},
};

// libsndfile's message as the end of a sentence.
std::string Reason(SNDFILE* file) {
    return SndfileSentence(sf_strerror(file));
}

std::string ToLower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
    // 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// libsndfile accepts a WAV or AIFF file whose audio chunk is shorter than its header
// says, noting "data : N (should be M)" in its log; such a file lost its end.
bool HeaderPromisesMore(SNDFILE* file) {
    char log[4096] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        long long claimed = 0, present = 0;
        char chunk[8] = {};
        // %7s leaves room for the terminator in chunk. The line "data : 1000 (should be 600)"
        // fills all three fields, and 1000 > 600 then reports a truncated file.
        if (std::sscanf(line.c_str(), " %7s : %lld (should be %lld)", chunk, &claimed, &present) !=
            3)
            continue;
        bool audioChunk = !std::strcmp(chunk, "data") || !std::strcmp(chunk, "SSND");
        // 0 and 0xFFFFFFFF mark a stream whose length was not known when written.
        bool unknownLength = claimed == 0 || claimed == 0xFFFFFFFFLL || claimed == 0x7FFFF000LL;
        if (audioChunk && !unknownLength && claimed > present)
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> AudioFormatNames() {
    std::vector<std::string> names;
    for (const AudioFormat& f : kFormats)
        names.push_back(f.name);
    return names;
}

// Ignores case, so "FLAC" finds "flac". The pointer leads into kFormats, so the caller must not
// free it.
const AudioFormat* FormatByName(const std::string& name) {
    for (const AudioFormat& f : kFormats)
        if (ToLower(name) == f.name)
            return &f;
    return nullptr;
}

const AudioFormat* FormatByExtension(const std::string& path) {
    std::string ext = ToLower(std::filesystem::path(path).extension().string());
    if (ext == ".oga")
        ext = ".ogg";
    for (const AudioFormat& f : kFormats)
        if (ext == f.extension)
            return &f;
    return nullptr;
}

const AudioFormat* FormatByContainer(int container) {
    for (const AudioFormat& f : kFormats)
        if (f.container == container)
            return &f;
    return nullptr;
}

AudioReader::AudioReader(const std::string& filePath) : path(filePath) {
    if (filePath == "-") {
        // What sf_open_fd makes of a pipe; the container decides how far that goes.
        path = "standard input";
        // SF_FALSE keeps sf_close from closing the descriptor, and ownedFd stays -1, so standard
        // input is left open.
        file = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
        CheckOpened();
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw HostError(path + ": cannot read: " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw HostError(path + ": is a folder, not an audio file");
    file = sf_open(path.c_str(), SFM_READ, &info);
    CheckOpened();
}

AudioReader::AudioReader(int fd, const std::string& name) : path(name), ownedFd(fd) {
    file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    try {
        CheckOpened();
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so the descriptor is closed here.
        // CheckOpened may have called Close already; a second call does nothing.
        Close();
        throw;
    }
}

void AudioReader::CheckOpened() {
    if (!file) {
        int code = sf_error(nullptr);
        bool unknown = code == SF_ERR_UNRECOGNISED_FORMAT || code == SF_ERR_MALFORMED_FILE ||
                       code == SF_ERR_UNSUPPORTED_ENCODING;
        throw HostError(path + (unknown ? ": not an audio file eqhost can read: " : ": ") +
                        Reason(nullptr));
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        // The path constructor has no handler of its own, so the handle must be closed before the
        // throw.
        Close();
        throw HostError(path + ": the file announces no audio");
    }
    if (HeaderPromisesMore(file)) {
        Close();
        throw HostError(path +
                        ": the file is truncated: its header promises more audio than it holds");
    }
}

AudioReader::~AudioReader() {
    Close();
}

int64_t AudioReader::Frames() const {
    return info.frames == SF_COUNT_MAX ? -1 : static_cast<int64_t>(info.frames);
}

// samples needs room for maxFrames * Channels() values, and maxFrames must be above 0, since a
// result of 0 means the end.
size_t AudioReader::Read(int16_t* samples, size_t maxFrames) {
    size_t channels = static_cast<size_t>(info.channels);
    // 16-bit PCM decodes to its own samples: read them straight, with no conversion.
    bool direct = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (!direct)
        decoded.resize(maxFrames * channels);
    sf_count_t got = direct
                         ? sf_readf_short(file, samples, static_cast<sf_count_t>(maxFrames))
                         : sf_readf_float(file, decoded.data(), static_cast<sf_count_t>(maxFrames));
    if (got < 0 || sf_error(file) != SF_ERR_NO_ERROR)
        throw HostError(path + ": damaged or truncated: " + Reason(file));
    // Getting 0 frames after 900 of 1000 announced is a truncation, not an end. With an unknown
    // length Frames() is -1 and the check is skipped.
    if (got == 0 && Frames() >= 0 && framesRead < Frames())
        throw HostError(path + ": the file is truncated: it ends after " +
                        std::to_string(framesRead) + " of " + std::to_string(Frames()) + " frames");
    // Decoded samples are -1..1 with 16-bit PCM mapped exactly onto s / 32768.
    size_t count = direct ? 0 : static_cast<size_t>(got) * channels;
    // 0.5 becomes 16384; 1.0 becomes 32768 and is clamped to 32767. On the direct path count is 0,
    // as samples is already filled.
    for (size_t i = 0; i < count; i++) {
        float scaled = std::nearbyint(decoded[i] * 32768.0f);
        // std::clamp lets NaN through, and converting NaN to an integer is undefined.
        if (std::isnan(scaled))
            scaled = 0.0f;
        samples[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
    framesRead += got;
    return static_cast<size_t>(got);
}

void AudioReader::Close() {
    // The handle goes before the descriptor it works on. Resetting both fields lets the destructor
    // follow an explicit Close.
    if (file)
        sf_close(file);
    file = nullptr;
    if (ownedFd >= 0)
        close(ownedFd);
    ownedFd = -1;
}

AudioWriter::AudioWriter(int fd, const std::string& fileName, const AudioFormat& format, int rate,
                         int channels)
    : name(fileName), container(format.container) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format.container | format.encoding;
    if (!sf_format_check(&info))
        throw HostError(name + ": libsndfile cannot write " + format.name + " files");
    file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
        throw HostError(name + ": cannot write: " + Reason(nullptr));
}

AudioWriter::~AudioWriter() {
    // Runs only when Close was not called; a failure of sf_close is dropped here.
    if (file)
        sf_close(file);
}

void AudioWriter::Write(const int16_t* samples, size_t frames) {
    sf_count_t put = sf_writef_short(file, samples, static_cast<sf_count_t>(frames));
    if (put != static_cast<sf_count_t>(frames))
        throw HostError(name + ": cannot write: " + Reason(file));
    framesWritten += put;
}

void AudioWriter::Close() {
    int status = sf_close(file);
    // Cleared before any throw, so the destructor doesn't close the handle again. No Write or
    // second Close may follow.
    file = nullptr;
    if (container == SF_FORMAT_FLAC && framesWritten == 0)
        throw HostError(name + ": no audio to write: a FLAC file needs at least one frame");
    if (status != 0)
        throw HostError(name + ": cannot finish the file: " + Reason(nullptr));
}

size_t CountClipped(const int16_t* samples, size_t count) {
    // In blocks of a fixed length, which the compiler turns into vector compares.
    constexpr size_t kBlock = 16;
    size_t clipped = 0;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        // Joining the comparisons with | adds 0 or 1 without a branch. Of 40 samples this loop
        // covers 32, the next one the last 8.
        unsigned block = 0;
        for (size_t k = 0; k < kBlock; k++)
            block += (samples[i + k] >= 32767) | (samples[i + k] <= -32767);
        clipped += block;
    }
    for (; i < count; i++)
        clipped += (samples[i] >= 32767) | (samples[i] <= -32767);
    return clipped;
}
