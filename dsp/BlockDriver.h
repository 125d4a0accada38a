// The block driver of the vector kernels, over a lane type. Each vector kernel includes
// this file inside its own anonymous namespace, so that everything here has internal
// linkage and is compiled with that kernel's instruction set: no AVX2 code can be
// picked by the linker for a function that runs on other processors. The including
// file has Coefs.h and Kernels.h included before it.
//
// The twenty (band, channel) filters are the lanes: lane 2i + c is band i of channel c
// (0 left, 1 right), and vector k holds lanes kWidth * k to kWidth * (k + 1) - 1. Where
// kWidth does not divide the twenty, the last vector's lanes past them (Stride<L> in all)
// are padding with zero coefficients, state and gains, never read back. Each lane does
// what PlainKernel does for its filter, operation by operation in the same order and
// precision, so the output and the state are the same bit for bit; a lane type with its
// own step (below) gets there by exact rewrites of those operations.
//
// The buffer goes in blocks of up to kBlock frames. Each block's samples are scaled
// first, and x - x2 of each frame taken, kWidth / 2 frames per vector; then the
// recursion runs frame by frame (the only serial part), and the band outputs are summed
// and written as samples kWidth frames per vector, each group of kWidth frames while the
// recursion runs the group after next. Those sums depend on nothing the recursion is
// working on, so they fill its waits for the latency of its chain; and the block's input
// has been read before any of its output is written.
//
// A lane type L provides, all static:
//   V                  a vector of kWidth doubles
//   kWidth             its lane count, 2, 4 or 8
//   Set1, Load, Store  one value in every lane; aligned load and store of kWidth doubles
//   Add, Sub, Mul      lane by lane
//   AsFloat(v)         each lane rounded to the nearest float and back
//   Frame(p)           the pair p[0], p[1] (left, right) repeated over the vector
//   StoreBands(out, v) the lanes as floats, to out[0] .. out[kWidth - 1]
//   ScaleBlock(src, count, x, xf)
//       scales frames 0 to count - 1 of src: x[2j], x[2j + 1] = sL / 32767, sR / 32767
//       of frame j, and xf the same as floats; whole groups of four frames are written
//   SumBlock(out, count, dst)
//       sums the band outputs of frames 0 to count - 1 (out: Stride<L> floats per frame,
//       in lane order) in band order as floats and writes them over the frames of dst as
//       samples: times 32767, truncated toward zero, saturated to -32767..32767; the
//       frames up to the next multiple of kWidth are read, not written
//   ScaleFloatBlock(left, right, count, x, xf)
//       as ScaleBlock for float channels: x[2j], x[2j + 1] = left[j], right[j], each 0
//       where its magnitude is not within kFloatInputLimit; only count frames are read
//   SumFloatBlock(out, count, left, right)
//       as SumBlock, the sums written as they are to left[j], right[j]; only count
//       frames are written
// and, optionally, its own step of the recursion in place of Step's operations:
//   kOwnStep           true
//   Coefficient(v)     a coefficient vector (alpha, beta or gamma) as StepLanes takes it
//   StepLanes(alpha, beta, gamma, gain, d, y1, y2, out)
//       one vector's part of Step, with the coefficients as Coefficient gave them
//
// The kernels' inputs and outputs are I/O types with Scale(start, count, x, xf) and
// Sum(out, start, count), for the block of count frames from frame start: PcmIo
// (16-bit frames in place) and FloatIo (float channels).

#define EQ_INLINE inline __attribute__((always_inline))

constexpr int kLanes = 2 * kBandCount;
constexpr int kBlock = 64; // frames; a multiple of 8, the widest vector

EQ_INLINE void Interleave(double* lanes, const float* left, const float* right) {
    for (int i = 0; i < kBandCount; i++) {
        lanes[2 * i] = left[i];
        lanes[2 * i + 1] = right[i];
    }
}

EQ_INLINE void Deinterleave(const double* lanes, float* left, float* right) {
    for (int i = 0; i < kBandCount; i++) {
        left[i] = static_cast<float>(lanes[2 * i]);
        right[i] = static_cast<float>(lanes[2 * i + 1]);
    }
}

// The lanes rounded up to whole vectors of L: the floats per frame of the band outputs.
template <class L> constexpr int Stride = (kLanes + L::kWidth - 1) / L::kWidth* L::kWidth;

// One vector of L for each kWidth of the lanes.
template <class L> using Vectors = typename L::V[static_cast<std::size_t>(Stride<L> / L::kWidth)];

template <class L> struct PcmIo {
    char* buffer;
    EQ_INLINE void Scale(int32_t start, int count, double* x, double* xf) const {
        L::ScaleBlock(buffer + 4 * static_cast<std::size_t>(start), count, x, xf);
    }
    EQ_INLINE void Sum(const float* out, int32_t start, int count) const {
        L::SumBlock(out, count, buffer + 4 * static_cast<std::size_t>(start));
    }
};

template <class L> struct FloatIo {
    FloatBuffers io;
    EQ_INLINE void Scale(int32_t start, int count, double* x, double* xf) const {
        L::ScaleFloatBlock(io.inLeft + start, io.inRight + start, count, x, xf);
    }
    EQ_INLINE void Sum(const float* out, int32_t start, int count) const {
        L::SumFloatBlock(out, count, io.outLeft + start, io.outRight + start);
    }
};

// Row i of the coefficient table and gain factor i, widened to double, in lane order.
template <class L> struct Coefficients {
    static constexpr int kVectors = Stride<L> / L::kWidth;
    Vectors<L> alpha;
    Vectors<L> beta;
    Vectors<L> gamma;
    Vectors<L> gain;
};

// The same x - x2 for every vector of lanes: from the third frame of a buffer on.
template <class L> struct Uniform {
    typename L::V v;
    EQ_INLINE typename L::V operator[](int) const { return v; }
};

// One frame: the band step of every lane with d[k] = x - x2 of its lanes (d an array of
// vectors or a Uniform) and the gain factors gain, y1 and y2 advanced in place; the
// twenty band outputs go to out in lane order.
template <class L, class D>
EQ_INLINE void Step(const Coefficients<L>& c, const typename L::V* gain, const D& d,
                    typename L::V* y1, typename L::V* y2, float* out) {
    using V = typename L::V;
    const V two = L::Set1(2.0);
    const V guard = L::Set1(1e-20);
#pragma GCC unroll 10
    for (int k = 0; k < Coefficients<L>::kVectors; k++) {
        if constexpr (requires { L::kOwnStep; }) {
            L::StepLanes(c.alpha[k], c.beta[k], c.gamma[k], gain[k], d[k], y1[k], y2[k],
                         out + L::kWidth * k);
            continue;
        }
        V t = L::Mul(d[k], c.alpha[k]);
        t = L::Sub(t, L::Mul(c.beta[k], y2[k]));
        t = L::Add(t, L::Mul(c.gamma[k], y1[k]));
        V y = L::Mul(two, t);
        V band = L::AsFloat(y);
        y2[k] = y1[k];
        y1[k] = L::AsFloat(L::Add(y, guard));
        L::StoreBands(out + L::kWidth * k, L::Add(L::Mul(band, gain[k]), band));
    }
}

// The gain factors of frame n of a ramp (n from 1), as RampFactor gives them.
template <class L> struct RampLanes {
    static constexpr int kVectors = Stride<L> / L::kWidth;
    Vectors<L> from;
    Vectors<L> delta;
    EQ_INLINE void At(int32_t n, typename L::V* gain) const {
        const typename L::V fraction = L::Set1(n * (1.0 / kGainRampFrames));
        for (int k = 0; k < kVectors; k++)
            gain[k] = L::AsFloat(L::Add(from[k], L::Mul(delta[k], fraction)));
    }
};

// The kernel: frameCount frames of io with the bank's state, the coefficient rows table
// and the bank's gain factors, or with kRamp the factors of ramp.
template <class L, class Io, bool kRamp>
EQ_INLINE void RunBlocks(FilterBankState& p, const Coef* table, const Io& io, int32_t frameCount,
                         const GainRamp* ramp) {
    using V = typename L::V;
    constexpr int kWidth = L::kWidth;
    constexpr int kVectors = Coefficients<L>::kVectors;
    constexpr std::size_t kAlign = sizeof(V);
    if (frameCount <= 0)
        return;

    constexpr int kStride = Stride<L>;
    constexpr auto kStrideSize = static_cast<std::size_t>(kStride);
    alignas(kAlign) double lanes[8][kStrideSize];
    for (double* row : lanes)
        for (int l = kLanes; l < kStride; l++)
            row[l] = 0.0;
    for (int i = 0; i < kBandCount; i++) {
        for (int c = 0; c < 2; c++) {
            lanes[0][2 * i + c] = table[i].alpha;
            lanes[1][2 * i + c] = table[i].beta;
            lanes[2][2 * i + c] = table[i].gamma;
            lanes[3][2 * i + c] = p.gainFactor[i];
            if constexpr (kRamp) {
                lanes[6][2 * i + c] = ramp->from[i];
                lanes[7][2 * i + c] =
                    static_cast<double>(ramp->to[i]) - static_cast<double>(ramp->from[i]);
            }
        }
    }
    Interleave(lanes[4], p.y1Left, p.y1Right);
    Interleave(lanes[5], p.y2Left, p.y2Right);
    Coefficients<L> c;
    Vectors<L> y1;
    Vectors<L> y2;
    RampLanes<L> rampLanes;
    for (int k = 0; k < kVectors; k++) {
        c.alpha[k] = L::Load(&lanes[0][kWidth * k]);
        c.beta[k] = L::Load(&lanes[1][kWidth * k]);
        c.gamma[k] = L::Load(&lanes[2][kWidth * k]);
        if constexpr (requires { L::kOwnStep; }) {
            c.alpha[k] = L::Coefficient(c.alpha[k]);
            c.beta[k] = L::Coefficient(c.beta[k]);
            c.gamma[k] = L::Coefficient(c.gamma[k]);
        }
        c.gain[k] = L::Load(&lanes[3][kWidth * k]);
        y1[k] = L::Load(&lanes[4][kWidth * k]);
        y2[k] = L::Load(&lanes[5][kWidth * k]);
        if constexpr (kRamp) {
            rampLanes.from[k] = L::Load(&lanes[6][kWidth * k]);
            rampLanes.delta[k] = L::Load(&lanes[7][kWidth * k]);
        }
    }
    // The factors of the frame at hand: the bank's, or the ramp's of that frame.
    Vectors<L> rampGain;
    const V* gain = kRamp ? rampGain : c.gain;
    // The first two frames use the stored x2 and x1 of each lane.
    alignas(kAlign) double x1[kStrideSize];
    alignas(kAlign) double x2[kStrideSize];
    Interleave(x1, p.x1Left, p.x1Right);
    Interleave(x2, p.x2Left, p.x2Right);
    for (int l = kLanes; l < kStride; l++)
        x1[l] = x2[l] = 0.0;

    // x: the block's scaled frames, two doubles each. xf: the same as floats, offset
    // by two frames, so that xf[2j] is x2 of frame j from the third frame on; the
    // first two entries carry the previous block's last two frames.
    alignas(kAlign) double x[2 * kBlock];
    alignas(kAlign) double xf[2 * kBlock + 4];
    for (int l = 0; l < 4; l++)
        xf[l] = 0.0;
    alignas(kAlign) float out[kStrideSize * kBlock];
    // dx[2j], dx[2j + 1]: x - x2 of frame j's two channels, from the third frame on.
    alignas(kAlign) double dx[2 * kBlock];

    for (int32_t start = 0; start < frameCount; start += kBlock) {
        const int count = frameCount - start < kBlock ? frameCount - start : kBlock;
        io.Scale(start, count, x, xf + 4);
        // Scale wrote whole groups of four frames, so the last vector reads defined values.
        for (int q = 0; q < count; q += kWidth / 2)
            L::Store(dx + 2 * q, L::Sub(L::Load(x + 2 * q), L::Load(xf + 2 * q)));

        int j = 0;
        int summed = 0;
        if (start == 0) {
            if constexpr (kRamp)
                rampLanes.At(ramp->done + 1, rampGain);
            Vectors<L> d;
            V x0 = L::Frame(x);
            for (int k = 0; k < kVectors; k++)
                d[k] = L::Sub(x0, L::Load(&x2[kWidth * k]));
            Step(c, gain, d, y1, y2, out);
            j = 1;
            if (count > 1) {
                if constexpr (kRamp)
                    rampLanes.At(ramp->done + 2, rampGain);
                V xv = L::Frame(x + 2);
                for (int k = 0; k < kVectors; k++)
                    d[k] = L::Sub(xv, L::Load(&x1[kWidth * k]));
                Step(c, gain, d, y1, y2, out + kStride);
                j = 2;
            }
        }
        for (; j < count; j++) {
            if constexpr (kRamp)
                rampLanes.At(ramp->done + start + j + 1, rampGain);
            Step(c, gain, Uniform<L>{L::Frame(dx + 2 * j)}, y1, y2, out + kStride * j);
            // Frames 0 to summed - 1 of the block have been written.
            if ((j + 1) % kWidth == 0 && j + 1 - summed >= 2 * kWidth) {
                io.Sum(out + kStride * summed, start + summed, kWidth);
                summed += kWidth;
            }
        }

        // Padding frames of the last group of kWidth are summed but not written; zeros
        // keep them ordinary numbers.
        for (int pad = count; pad % kWidth; pad++)
            for (int l = 0; l < kStride; l++)
                out[kStride * pad + l] = 0.0f;
        io.Sum(out + kStride * summed, start + summed, count - summed);

        for (int l = 0; l < 4; l++)
            xf[l] = xf[2 * count + l];
    }

    for (int k = 0; k < kVectors; k++) {
        L::Store(&lanes[4][kWidth * k], y1[k]);
        L::Store(&lanes[5][kWidth * k], y2[k]);
    }
    Deinterleave(lanes[4], p.y1Left, p.y1Right);
    Deinterleave(lanes[5], p.y2Left, p.y2Right);
    // xf[0..1]: the last frame but one, xf[2..3]: the last frame.
    for (int i = 0; i < kBandCount; i++) {
        if (frameCount > 1) {
            p.x2Left[i] = static_cast<float>(xf[0]);
            p.x2Right[i] = static_cast<float>(xf[1]);
        } else {
            p.x2Left[i] = p.x1Left[i];
            p.x2Right[i] = p.x1Right[i];
        }
        p.x1Left[i] = static_cast<float>(xf[2]);
        p.x1Right[i] = static_cast<float>(xf[3]);
    }
}

// The 16-bit kernel and the float kernel of a lane type.
template <class L> EQ_INLINE void RunPcm(FilterBankState& p, char* buffer, int32_t frameCount) {
    RunBlocks<L, PcmIo<L>, false>(p, coefs, PcmIo<L>{buffer}, frameCount, nullptr);
}

template <class L>
EQ_INLINE void RunFloat(FilterBankState& p, const Coef* table, const FloatBuffers& io,
                        int32_t frameCount, const GainRamp* ramp) {
    if (ramp)
        RunBlocks<L, FloatIo<L>, true>(p, table, FloatIo<L>{io}, frameCount, ramp);
    else
        RunBlocks<L, FloatIo<L>, false>(p, table, FloatIo<L>{io}, frameCount, nullptr);
}

// The two functions a vector kernel file exports (declared in Kernels.h), its 16-bit and
// its float kernel over its lane type, written once here. A kernel file expands it once,
// after its anonymous namespace, naming both functions in full so that they can be found.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are a name and a type.
#define EQ_KERNEL_ENTRY_POINTS(pcmKernel, floatKernel, Lanes)                                      \
    void pcmKernel(FilterBankState& p, char* buffer, int32_t frameCount) {                         \
        RunPcm<Lanes>(p, buffer, frameCount);                                                      \
    }                                                                                              \
    void floatKernel(FilterBankState& p, const Coef* table, const FloatBuffers& io,                \
                     int32_t frameCount, const GainRamp* ramp) {                                   \
        RunFloat<Lanes>(p, table, io, frameCount, ramp);                                           \
    }
// NOLINTEND(bugprone-macro-parentheses)
