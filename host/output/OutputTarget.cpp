/*
 * Carries one output's samples from the pipeline to a file or a stream. The constructor picks the
 * descriptor and then what encodes onto it: a WAV stream written directly, or one of three writers
 * working on the file or on a scratch file. Callers pass samples to Write, then call Finish to
 * close the writer, then Commit, which commits the file or copies the scratch file to the stream.
 * Helpers tell streams from files and read back the mark that Commit leaves on a file.
 */
#include "OutputTarget.h"

#include "AudioWriter.h"
#include "FlacOutput.h"
#include "HostError.h"
#include "ScratchFile.h"
#include "Signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

const char kOutputMarkAttribute[] = "user.eqhost.output";

namespace {

// Opens an existing FIFO or device for writing, without truncating it. A FIFO waits
// here for its reader; a signal ends the wait.
int OpenStream(const std::string& path, const std::string& name) {
    // An open cut short by a signal fails with EINTR and is tried again, unless ThrowIfInterrupted
    // ends the wait by throwing.
    for (;;) {
        int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        ThrowIfInterrupted();
        if (errno != EINTR)
            throw HostError(name + ": cannot write: " + std::strerror(errno));
    }
}

} // namespace

bool IsStandardOutput(const std::string& output) {
    // A path counts too when its device and inode match those of descriptor 1, as /dev/stdout does
    // on a pipe. A regular file never matches, even if standard output is redirected to it.
    struct stat out, std;
    return output == "-" ||
           (stat(output.c_str(), &out) == 0 && fstat(STDOUT_FILENO, &std) == 0 &&
            !S_ISREG(out.st_mode) && out.st_dev == std.st_dev && out.st_ino == std.st_ino);
}

bool IsOutputStream(const std::string& output) {
    // The kernel follows the links here, also those of /proc that name no path, as
    // /dev/stdout does.
    struct stat st;
    return output == "-" ||
           (stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

OutputTarget::OutputTarget(const std::string& output, const OutputPlan& plan, const Tags& tags,
                           const ExtraTags& extra)
    : name(plan.name) {
    if (output == "-") {
        streamFd = STDOUT_FILENO;
    } else if (plan.stream) {
        streamFd = OpenStream(output, name);
        ownStream = true;
    } else {
        file.emplace(output);
    }
    // Except for the direct WAV stream, a stream's output is built whole in the scratch file, so
    // its reader gets nothing before Commit.
    if (Streams() && !plan.wavStream) {
        spoolFd = OpenScratchFile();
        if (spoolFd < 0)
            throw HostError(name +
                            ": cannot make a scratch file for the output: " + std::strerror(errno));
    }
    // An estimated length is passed as -1, like an unknown one.
    if (plan.wavStream)
        wav.emplace(streamFd, name, plan.rate, plan.channels, plan.framesExact ? plan.frames : -1);
    else if (plan.format && plan.format->ffmpeg)
        writer =
            std::make_unique<FfmpegOutput>(file ? file->Fd() : spoolFd, name, plan, tags, extra);
    else if (FlacOutput::Takes(plan))
        writer = std::make_unique<FlacOutput>(file ? file->Fd() : spoolFd, name, plan, tags);
    else
        writer = std::make_unique<AudioWriter>(file ? file->Fd() : spoolFd, name, plan, tags);
}

OutputTarget::~OutputTarget() {
    // The writer holds spoolFd, so it has to go before that descriptor is closed.
    writer.reset();
    if (spoolFd >= 0)
        close(spoolFd);
    if (ownStream)
        close(streamFd);
}

void OutputTarget::Write(const int16_t* samples, size_t frames) {
    if (wav)
        wav->Write(samples, frames);
    else
        writer->Write(samples, frames);
}

void OutputTarget::Write(const float* samples, size_t frames) {
    if (wav)
        throw std::logic_error(name + ": float samples for a WAV stream of 16-bit ones");
    writer->Write(samples, frames);
}

std::vector<std::string> OutputTarget::OldReplayGain() const {
    // With a WAV stream writer is null, the cast gives null too, and the list is empty.
    const auto* muxed = dynamic_cast<const FfmpegOutput*>(writer.get());
    return muxed ? muxed->OldReplayGain() : std::vector<std::string>{};
}

void OutputTarget::Finish() {
    if (writer)
        writer->Close();
}

void OutputTarget::Commit(const std::string& mark) {
    if (file) {
        // Where the file system keeps no extended attributes the mark is only lost.
        if (!mark.empty())
            fsetxattr(file->AttributeFd(), kOutputMarkAttribute, mark.data(), mark.size(), 0);
        file->Commit();
        return;
    }
    if (spoolFd >= 0)
        CopySpoolToStream();
    if (ownStream) {
        // Cleared before close, so that the destructor does not close the descriptor again when
        // this throws.
        ownStream = false;
        if (close(streamFd) != 0 && errno != EINTR)
            throw HostError(name + ": cannot write: " + std::strerror(errno));
    }
}

void OutputTarget::CopySpoolToStream() {
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
        // Reading at an explicit offset ignores wherever the writer left the file position. A
        // spool of 150000 bytes comes in reads of up to 65536, 65536 and 18928, then 0 ends the
        // loop.
        ssize_t got = pread(spoolFd, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostError(name + ": cannot read back the scratch file: " + std::strerror(errno));
        if (got == 0)
            return;
        ThrowIfInterrupted();
        WriteAll(streamFd, buffer.data(), static_cast<size_t>(got), name);
        at += got;
    }
}

std::string ReadOutputMark(const std::string& path) {
    char value[512];
    // A missing mark, one longer than 512 bytes or any other failure gives an empty string.
    ssize_t size = getxattr(path.c_str(), kOutputMarkAttribute, value, sizeof value);
    return size > 0 ? std::string(value, static_cast<size_t>(size)) : std::string();
}
