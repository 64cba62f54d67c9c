// What the tests, the fuzzers and the benchmarks share: the cutoff's
// parameter id as hosts know it (stated here once, apart from the module's own
// constant, so that a change on either side shows), deterministic noise and
// random numbers, bit patterns, the module's value mapping as the audio
// thread applies it, and whether a sanitizer brings its own allocator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/abi/base.h"

inline constexpr uint32_t cutoffId = 0x6a566fcd;

// Noise in [-1, 1), the same on every compiler, library and platform (a
// linear congruential sequence, not a standard-library distribution).
std::vector<float> noise(size_t count, uint32_t seed = 12345);

// xorshift32: the same integer sequence on every compiler and platform.
struct Prng {
    uint32_t state;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return next() % n; }
    // A multiple of 2^-24 in [-1, 1): exact in single precision.
    float signedUnit() { return static_cast<float>(static_cast<int32_t>(next()) >> 8) * (1.0f / 8388608.0f); }
    // A multiple of 2^-32 in [0, 1): exact in double precision.
    double unit() { return static_cast<double>(next()) * (1.0 / 4294967296.0); }
};

// The samples' bit patterns, for comparisons to the bit (-0.0 and NaNs included).
std::vector<uint32_t> bitsOf(const std::vector<float>& samples);

// The plain cutoff a normalized point becomes on its way into the engine:
// mapped, constrained, narrowed to float.
float cutoffOf(double normalized);
// The normalized value of a cutoff in Hz.
double normalizedOf(double hz);

// A case's description as a test name: its letters and digits.
std::string caseNameOf(const char* description);

// Defined where this build runs under a sanitizer that brings its own
// allocator (AddressSanitizer, ThreadSanitizer): heap hooks stand aside for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZER_ALLOCATOR 1
#endif
#endif
