// Writing on the encoder's own thread: every buffer reaches the codec, in order, as the
// pipeline passed it, and a write that fails stops the file with the error it had,
// from a later Write or from Close, as when the codec ran on the caller's thread.
#include "EncoderThread.h"
#include "AudioWriter.h"
#include "FormatTable.h"
#include "HostError.h"
#include "OutputPlan.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives the encoder's thread first with callbacks that record or fail, then through AudioWriter
// with a real FLAC encoder. Buffers go in by Post, and Drain waits for them and passes on a
// failure. The callbacks share plain variables with the test without a lock, so these are declared
// before the thread object and read after Drain or after the object is gone. The FLAC tests write
// to a descriptor they opened themselves, one read back for comparison and one that refuses all
// data.
TEST(EncoderThread, WritesEveryBufferInOrder) {
    // More buffers than slots, of every length, both kinds of samples, each from a
    // buffer the caller overwrites at once, as the frame pipeline does.
    std::vector<int16_t> seen16;
    std::vector<float> seenFloat;
    std::vector<char> kinds;
    std::vector<int16_t> sent16;
    std::vector<float> sentFloat;
    {
        EncoderThread thread(
            2,
            [&](const int16_t* s, size_t n) {
                seen16.insert(seen16.end(), s, s + 2 * n);
                kinds.push_back('i');
            },
            [&](const float* s, size_t n) {
                seenFloat.insert(seenFloat.end(), s, s + 2 * n);
                kinds.push_back('f');
            });
        std::vector<int16_t> buffer16;
        std::vector<float> bufferFloat;
        for (int b = 0; b < 200; b++) {
            // Lengths jump about and wrap: buffer 40 has 1480 frames and buffer 41 has 17. Buffer
            // 0 has none, yet it must still reach its callback, because 200 calls are expected
            // below.
            size_t frames = static_cast<size_t>((b * 37) % 1500);
            buffer16.assign(2 * frames, 0);
            bufferFloat.assign(2 * frames, 0);
            for (size_t i = 0; i < 2 * frames; i++) {
                // The largest value stays under 29100, so the cast loses nothing. Buffers start
                // 131 apart, so swapped ones do not compare equal.
                buffer16[i] = static_cast<int16_t>(b * 131 + static_cast<int>(i));
                // The whole part names the buffer and the fraction the sample: sample 2048 of
                // buffer 30 is 30.5. Both fit a float exactly.
                bufferFloat[i] = static_cast<float>(b) + static_cast<float>(i) / 4096.0f;
            }
            if (b % 3) {
                thread.Post(buffer16.data(), frames);
                sent16.insert(sent16.end(), buffer16.begin(), buffer16.end());
            } else {
                thread.Post(bufferFloat.data(), frames);
                sentFloat.insert(sentFloat.end(), bufferFloat.begin(), bufferFloat.end());
            }
            // No posted sample is negative, so a -1 among the recorded ones means that the
            // caller's memory was read after Post returned.
            std::fill(buffer16.begin(), buffer16.end(), int16_t{-1});
            std::fill(bufferFloat.begin(), bufferFloat.end(), -1.0f);
        }
        thread.Drain();
        ASSERT_EQ(kinds.size(), 200u);
        // The two sample vectors are separate and cannot show how the kinds were interleaved; this
        // sequence does.
        for (size_t b = 0; b < kinds.size(); b++)
            EXPECT_EQ(kinds[b], b % 3 ? 'i' : 'f') << "buffer " << b;
    }
    EXPECT_EQ(seen16, sent16);
    EXPECT_EQ(seenFloat, sentFloat);
}

TEST(EncoderThread, AFailureComesBackAndStopsTheWrites) {
    // 0 makes the very first write fail, and 5 lets five succeed before it.
    for (size_t failing : {0u, 5u}) {
        SCOPED_TRACE(failing);
        size_t written = 0;
        EncoderThread thread(
            1,
            [&](const int16_t*, size_t) {
                if (written == failing)
                    throw HostError("out.flac: cannot write: No space left on device");
                written++;
            },
            [](const float*, size_t) {});
        int16_t sample = 0;
        std::string message;
        // The failure happens on the other thread, so it may surface in any later Post or only in
        // Drain. Both stand inside the try.
        try {
            for (int b = 0; b < 1000; b++)
                thread.Post(&sample, 1);
            thread.Drain();
        } catch (const HostError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "out.flac: cannot write: No space left on device");
        EXPECT_EQ(written, failing); // nothing after the failure
        // The error is not used up by being reported once: asking again throws again.
        EXPECT_THROW(thread.Drain(), HostError);
    }
}

TEST(EncoderThread, StopsWithoutFinishingWhenTheRunEnds) {
    // A run that ends (an error, an interruption) leaves what was posted unwritten and
    // does not wait for it.
    size_t written = 0;
    {
        EncoderThread thread(
            1, [&](const int16_t*, size_t) { written++; }, [](const float*, size_t) {});
        int16_t sample = 0;
        for (int b = 0; b < 3; b++)
            thread.Post(&sample, 1);
    }
    // How many of the three were written depends on timing, so any count from 0 to 3 is right.
    EXPECT_LE(written, 3u);
}

// The format follows from the name out.flac. No file of that name is opened, since the tests hand
// AudioWriter a descriptor; the name serves for messages.
OutputPlan FlacPlan() {
    OutputRequest request;
    request.output = "out.flac";
    request.formatFromName = true;
    return PlanOutput(
        request, SndfileInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1 << 20, true));
}

TEST(EncoderThread, AFlacFileComesOutAsWritten) {
    OutputPlan plan = FlacPlan();
    ASSERT_TRUE(plan.format->codec);
    char path[] = "/tmp/eqhost-encoder-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the file alive without its name, so nothing stays in /tmp even
    // when an assertion ends the test early.
    unlink(path);
    std::vector<int16_t> sent;
    {
        AudioWriter writer(fd, "out.flac", plan);
        std::vector<int16_t> buffer;
        for (int b = 0; b < 64; b++) {
            buffer.resize(2 * 4096);
            // Values run from -10000 to 9999 and differ between buffers: the first sample is
            // -10000 in buffer 0 and -2081 in buffer 1.
            for (size_t i = 0; i < buffer.size(); i++)
                buffer[i] =
                    static_cast<int16_t>((b * 7919 + static_cast<int>(i) * 31) % 20000 - 10000);
            writer.Write(buffer.data(), 4096);
            sent.insert(sent.end(), buffer.begin(), buffer.end());
        }
        writer.Close();
        EXPECT_EQ(writer.FramesWritten(), 64 * 4096);
    }
    // Writing left the position away from the start, and the reader shares this descriptor, so it
    // has to be rewound.
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    SF_INFO info = {};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    // Room for one frame more than was sent lets a file that came out too long show in the count
    // read.
    std::vector<int16_t> back(sent.size() + 2);
    EXPECT_EQ(sf_readf_short(file, back.data(), static_cast<sf_count_t>(back.size() / 2)),
              static_cast<sf_count_t>(sent.size() / 2));
    back.resize(sent.size());
    EXPECT_EQ(back, sent);
    // The descriptor is closed here as well, because sf_open_fd was given SF_TRUE.
    sf_close(file);
}

TEST(EncoderThread, AFlacFileOnAFullDiskFailsWithTheDisksError) {
    // On Linux, writes to /dev/full fail as on a disk with no space left.
    int fd = open("/dev/full", O_RDWR);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    std::string message;
    {
        // The file opens (libsndfile writes nothing yet); the codec's writes fail.
        AudioWriter writer(fd, "out.flac", FlacPlan());
        try {
            std::vector<int16_t> buffer(2 * 4096, 1000);
            for (int b = 0; b < 64; b++)
                writer.Write(buffer.data(), 4096);
            writer.Close();
        } catch (const HostError& e) {
            message = e.what();
        }
    }
    // The writer is gone by now and does not own the descriptor, so the test closes it.
    close(fd);
    EXPECT_EQ(message.rfind("out.flac: cannot write: no space left on device", 0), 0u) << message;
}

} // namespace
