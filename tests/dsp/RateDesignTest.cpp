// DesignForRate: a design that comes from the cache of recent fits is the one a fresh
// fit gives, bit for bit, whatever other rates were designed in between, and designs
// made on several threads at once are those made on one.

#include "RateDesign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The design at rate with every fitted band fitted afresh, past the cache.
RateDesign Fresh(double rate) {
    RateDesign d;
    EXPECT_TRUE(DesignForRate(rate, d));
    if (d.kind != RateKind::kBiquad && d.kind != RateKind::kFitted)
        return d;
    const int order = d.kind == RateKind::kBiquad ? 2 : 4;
    for (int i = 0; i < kBandCount; i++)
        d.fitted[i] = FitBand(i, rate, order);
    return d;
}

bool Same(const RateDesign& a, const RateDesign& b) {
    return a.rate == b.rate && a.kind == b.kind && a.delay == b.delay && a.a1 == b.a1 &&
           a.a2 == b.a2 && std::memcmp(a.fitted, b.fitted, sizeof a.fitted) == 0;
}

} // namespace

TEST(RateDesign, CachedDesignsAreFreshOnesBitForBit) {
    // More rates than the cache holds, each asked for twice, in an order that evicts.
    const double rates[] = {8000,  11025, 16000, 22050, 32000, 44100.5, 46000,
                            48000, 48500, 24000, 8000,  48000, 12000,   22050};
    for (int round = 0; round < 2; round++)
        for (double rate : rates) {
            RateDesign design;
            ASSERT_TRUE(DesignForRate(rate, design)) << rate;
            EXPECT_TRUE(Same(design, Fresh(rate))) << rate;
        }
    RateDesign design;
    ASSERT_TRUE(DesignForRate(48000, design));
    EXPECT_EQ(design.kind, RateKind::kBiquad);
    ASSERT_TRUE(DesignForRate(32000, design));
    EXPECT_EQ(design.kind, RateKind::kFitted);
}

TEST(RateDesign, ThreadsDesigningAtOnceGetTheSameDesigns) {
    const double rates[] = {9000, 17000, 23000, 33000, 45000, 47000};
    std::vector<RateDesign> expected;
    for (double rate : rates)
        expected.push_back(Fresh(rate));
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; round++)
                for (std::size_t k = 0; k < std::size(rates); k++) {
                    RateDesign d;
                    if (!DesignForRate(rates[(k + static_cast<std::size_t>(t)) % std::size(rates)],
                                       d) ||
                        !Same(d, expected[(k + static_cast<std::size_t>(t)) % std::size(rates)]))
                        wrong[static_cast<std::size_t>(t)]++;
                }
        });
    for (std::thread& t : threads)
        t.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}
