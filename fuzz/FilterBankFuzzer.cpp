// Init and Process in any order with any arguments: stream formats, byte counts of any
// size and sign, buffer contents and splits, and gain changes between buffers. Every
// call must return its count, leave the bytes past the last whole frame alone and never
// write -32768; and the frames of all calls between two gain changes must come out
// exactly as the plain kernel gives them for the same frames in one piece, from
// Process and from every kernel the processor has, run on the same pieces.
//
// Input: a sequence of operations, each an opcode byte and its fields.

#include "FuzzInput.h"
#include "FuzzSupport.h"

#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const char* const kFuzzTarget = "filter_bank";

namespace {

// A folder that does not exist: the fuzzer's store never reads or writes a file.
PluginConstructorStruct gRecord{0, "/nonexistent/eqfuzz-settings"};
constexpr size_t kByteBudget = 4096; // bytes processed per input (1024 frames), for speed
constexpr size_t kStateFloats = 9 * kBandCount; // eight filter state arrays and the gain factors

// The filter state and gain factors, contiguous after the DSPPlugin part.
const float* State(const MyPlugin& p) {
    static_assert(sizeof(MyPlugin::x1Left) == kBandCount * sizeof(float));
    return p.x1Left;
}

bool SameState(const MyPlugin& a, const MyPlugin& b) {
    return std::memcmp(State(a), State(b), kStateFloats * sizeof(float)) == 0;
}

int16 Sample(const uint8_t* p) {
    return static_cast<int16>(static_cast<uint16>(p[0] | (p[1] << 8)));
}

// Every kernel the processor has, run directly on the same pieces as Process gets,
// each with an object of its own.
struct KernelRun {
    const KernelEntry* kernel;
    std::unique_ptr<MyPlugin> plugin;
    std::vector<uint8_t> output;
};

// Runs the frames gathered since the last gain change through the reference object in
// one piece and compares them, and its state, with what the object under test and
// each kernel did piece by piece.
struct Segment {
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;

    void Flush(MyPlugin& reference, const MyPlugin& tested, std::vector<KernelRun>& runs) {
        if (!input.empty())
            PlainKernel(reference, reinterpret_cast<char*>(input.data()),
                        static_cast<int32>(input.size() / 4));
        Check(input == output, "split output differs from the output in one piece");
        Check(SameState(reference, tested), "filter state differs from the one-piece run");
        for (KernelRun& run : runs) {
            std::string kernel = std::string("kernel ") + run.kernel->name + ": ";
            Check(run.output == input, (kernel + "output differs from the plain kernel's").c_str());
            Check(SameState(reference, *run.plugin),
                  (kernel + "filter state differs from the plain kernel's").c_str());
            run.output.clear();
        }
        input.clear();
        output.clear();
    }
};

int32 NextCount(FuzzInput& in) {
    uint8_t mode = in.U8();
    switch (mode % 5) {
    case 0:
        return mode >> 3; // 0 to 31: partial frames and a few whole ones
    case 1:
        return in.U8();
    case 2:
        return in.U16() & 0x3fff;
    case 3:
        return -1 - static_cast<int32>(in.U16()); // negative
    default:
        return static_cast<int32>(in.U32()); // anything, INT32_MIN included
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);

    // The store is shared by the whole process: start every input from gains 0.
    for (unsigned char band = 0; band < kBandCount; band++)
        ThePrefs.SetGain(band, 0);
    ThePrefs.PrefsChanged();

    auto tested = std::make_unique<MyPlugin>(&gRecord);
    auto reference = std::make_unique<MyPlugin>(&gRecord);
    std::vector<KernelRun> runs;
    for (int k = 0; k < kKernelCount; k++)
        if (kKernels[k].supported())
            runs.push_back({&kKernels[k], std::make_unique<MyPlugin>(&gRecord), {}});
    Segment segment;
    bool gainsChanged = false;
    size_t budget = kByteBudget;

    while (!in.Empty()) {
        uint8_t op = in.U8();
        switch (op % 4) {
        case 0: { // Init with a format that is, or is nearly, the accepted one
            static const int32 kRates[] = {44100, 48000, 0, -44100};
            static const int16 kChannels[] = {2, 1, 0, -2};
            int32 rate = (op >> 2) & 4 ? static_cast<int32>(in.U32()) : kRates[(op >> 2) & 3];
            int16 channels =
                (op >> 5) & 4 ? static_cast<int16>(in.U16()) : kChannels[(op >> 5) & 3];
            bool flag = op & 0x80;
            segment.Flush(*reference, *tested, runs);
            std::vector<float> before(State(*tested), State(*tested) + kStateFloats);
            bool accepted = tested->Init(rate, channels, flag);
            Check(accepted == (rate == 44100 && channels == 2 && !flag), "wrong acceptance");
            if (!accepted) {
                Check(std::memcmp(before.data(), State(*tested), sizeof(float) * kStateFloats) == 0,
                      "a refused Init changed the state");
                break;
            }
            Check(reference->Init(44100, 2, false), "the reference refused the format");
            for (KernelRun& run : runs)
                run.plugin->Init(44100, 2, false);
            Check(SameState(*reference, *tested),
                  "Init did not reset the state and load the gains");
            break;
        }
        case 1: { // a gain change between buffers, any band and any value
            unsigned char band = in.U8();
            signed char gain = static_cast<signed char>(in.U8());
            ThePrefs.SetGain(band, gain);
            gainsChanged = gainsChanged || band < kBandCount;
            break;
        }
        default: { // Process, the buffer's bytes taken from the input
            int32 count = NextCount(in);
            if (count > 0 && static_cast<size_t>(count) > budget)
                count = static_cast<int32>(budget);
            // Exactly count bytes, so that the address sanitizer sees any access past
            // the end; a negative or zero count gets a small buffer that must stay as it is.
            size_t length = count > 0 ? static_cast<size_t>(count) : 8;
            std::vector<uint8_t> bytes(length);
            size_t got = in.Bytes(bytes.data(), length);
            for (size_t i = got; i < length; i++)
                bytes[i] = static_cast<uint8_t>(i * 131 + op); // a made-up signal past the input
            std::vector<uint8_t> original = bytes;
            bool nullBuffer = count <= 0 && (op & 0x80);

            if (gainsChanged) {
                // The change takes effect from this buffer's first frame on.
                segment.Flush(*reference, *tested, runs);
                for (int i = 0; i < kBandCount; i++)
                    reference->gainFactor[i] = ThePrefs.gains[i].load() / 100.0f;
                for (KernelRun& run : runs)
                    std::memcpy(run.plugin->gainFactor, reference->gainFactor,
                                sizeof reference->gainFactor);
                gainsChanged = false;
            }
            char* buffer = nullBuffer ? nullptr : reinterpret_cast<char*>(bytes.data());
            Check(tested->Process(buffer, count) == count, "Process returned another count");
            Check(!ThePrefs.PrefsChanged(), "Process left the change flag up");
            Check(std::memcmp(tested->gainFactor, reference->gainFactor,
                              sizeof(float) * kBandCount) == 0,
                  "the gain factors are not those of the gains");

            size_t whole = count > 0 ? static_cast<size_t>(count) / 4 * 4 : 0;
            Check(std::memcmp(bytes.data() + whole, original.data() + whole, length - whole) == 0,
                  "bytes past the last whole frame changed");
            for (size_t i = 0; i < whole; i += 2)
                Check(Sample(&bytes[i]) != -32768, "-32768 was written");
            for (KernelRun& run : runs) {
                std::vector<uint8_t> piece = original;
                run.kernel->run(*run.plugin, reinterpret_cast<char*>(piece.data()), count / 4);
                Check(std::memcmp(piece.data() + whole, original.data() + whole, length - whole) ==
                          0,
                      "a kernel changed bytes past the last whole frame");
                run.output.insert(run.output.end(), piece.begin(), piece.begin() + whole);
            }
            segment.input.insert(segment.input.end(), original.begin(), original.begin() + whole);
            segment.output.insert(segment.output.end(), bytes.begin(), bytes.begin() + whole);
            if (count > 0)
                budget -= static_cast<size_t>(count);
            break;
        }
        }
    }
    segment.Flush(*reference, *tested, runs);
    return 0;
}
