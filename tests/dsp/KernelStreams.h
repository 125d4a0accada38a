// Streams and state helpers shared by the kernel tests: the nine arrays of a filter
// bank as a list, their comparison and copy, and input streams that are hard in
// different ways.
#ifndef TEST_KERNEL_STREAMS_H
#define TEST_KERNEL_STREAMS_H

#include "FilterBankState.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The state and the gain factors: everything a kernel may read or must leave behind.
std::vector<float*> Members(FilterBankState& p);

// The first member element whose bits differ, as "member[i]", or "" if none does.
std::string FirstStateDifference(FilterBankState& a, FilterBankState& b);

void CopyState(FilterBankState& from, FilterBankState& to);

// Streams that are hard in different ways: full-scale and quiet noise, silence,
// constants (also the extremes), full-scale square waves and lone impulses.
std::vector<int16_t> Signal(std::mt19937& rng, std::size_t frames);

// Any factor a settings file can give, -1.28 to 1.27, and now and then the extremes.
void RandomGains(std::mt19937& rng, FilterBankState& a, FilterBankState& b);

#endif
