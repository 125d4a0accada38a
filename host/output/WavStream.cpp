/*
 * Builds a WAV header in memory and sends it, then each batch of 16-bit samples, to a file
 * descriptor strictly in order. The constructor writes the header before any Write can run, so the
 * sizes in it have to be settled from the frame count given at the start. Header and samples alike
 * leave through Put and WriteAll, which loops until every byte is taken or throws.
 */
#include "WavStream.h"

#include "ChunkScan.h"
#include "HostError.h"
#include "Signals.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
constexpr uint16_t kFormatPcm = 1, kFormatExtensible = 0xFFFE;
// The KSDATAFORMAT_SUBTYPE_PCM GUID, as it lies in the file.
constexpr unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

void Put16(std::vector<unsigned char>& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutTag(std::vector<unsigned char>& out, const char* tag) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

} // namespace

std::vector<unsigned char> WavStreamHeader(int rate, int channels, int64_t frames) {
    bool extensible = channels > 2;
    uint32_t fmtSize = extensible ? 40 : 16;
    uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    uint32_t headerAfterRiff = 4 + 8 + fmtSize + 8; // "WAVE", the fmt chunk, the data header
    // Multiplied in 64 bits, since a 32-bit product could wrap and pass the test below. In stereo
    // headerAfterRiff is 36 and a frame takes 4 bytes, so 1073741814 frames still get true sizes
    // (4294967292 in the RIFF field), while one frame more turns both size fields into
    // kUnknownSize.
    uint64_t dataSize = frames >= 0 ? static_cast<uint64_t>(frames) * blockAlign : 0;
    bool known = frames >= 0 && dataSize + headerAfterRiff <= kUnknownSize;

    std::vector<unsigned char> out;
    PutTag(out, RiffIds::kRiff);
    Put32(out, known ? static_cast<uint32_t>(dataSize + headerAfterRiff) : kUnknownSize);
    PutTag(out, RiffIds::kWave);
    PutTag(out, RiffIds::kFormat);
    Put32(out, fmtSize);
    Put16(out, extensible ? kFormatExtensible : kFormatPcm);
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, 16);
    if (extensible) {
        Put16(out, 22); // the extension's size
        Put16(out, 16); // valid bits
        Put32(out, 0);  // no speaker positions claimed
        for (unsigned char byte : kPcmGuid)
            out.push_back(byte);
    }
    PutTag(out, RiffIds::kData);
    Put32(out, known ? static_cast<uint32_t>(dataSize) : kUnknownSize);
    return out;
}

WavStream::WavStream(int fd_, std::string name_, int rate, int channels_, int64_t frames)
    : fd(fd_), name(std::move(name_)), channels(channels_) {
    std::vector<unsigned char> header = WavStreamHeader(rate, channels, frames);
    Put(header.data(), header.size());
}

void WavStream::Write(const int16_t* samples, size_t frames) {
    size_t count = frames * static_cast<size_t>(channels);
    buffer.resize(count * 2);
    for (size_t i = 0; i < count; i++) {
        // Going through unsigned splits the bit pattern itself: -2 is 0xFFFE and goes out as FE
        // FF, whatever the host's byte order.
        auto s = static_cast<uint16_t>(samples[i]);
        buffer[2 * i] = static_cast<unsigned char>(s);
        buffer[2 * i + 1] = static_cast<unsigned char>(s >> 8);
    }
    Put(buffer.data(), buffer.size());
}

void WriteAll(int fd, const void* data, size_t size, const std::string& name) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, bytes, size);
        // A signal that does not end the run just repeats the write; one that does falls through
        // to ThrowIfInterrupted below.
        if (written < 0 && errno == EINTR && !InterruptSignal())
            continue;
        if (written <= 0) {
            // errno is saved first, as the calls below may change it. A write that returns 0 sets
            // no errno, so it is reported as EIO instead of being retried forever.
            int error = written < 0 ? errno : EIO;
            ThrowIfInterrupted(); // a reader that went away: SIGPIPE ends the run
            throw HostError(name + ": cannot write: " + std::strerror(error));
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void WavStream::Put(const void* data, size_t size) {
    WriteAll(fd, data, size, name);
}
