// The audio thread's floating-point mode for one block: subnormal numbers are
// flushed to zero, so that a decaying signal never reaches the slow subnormal
// arithmetic of some processors. The mode lives in a per-thread control
// register; the block sets its bits and gives them back their entry values.
//
// x86-64: MXCSR bit 15 (flush-to-zero: subnormal results become zero) and
// bit 6 (denormals-are-zero: subnormal inputs read as zero).
// arm64: FPCR bit 24 (FZ), which does both for single and double precision.
// Exception flags live in MXCSR itself on x86-64 and are left as the block
// raised them; arm64 keeps them apart, in FPSR, which is not touched.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#if defined(__x86_64__)
using FloatControl = uint32_t;
inline constexpr FloatControl floatBlockModeBits = 0x8000 | 0x40;
inline FloatControl readFloatControl() { return _mm_getcsr(); }
inline void writeFloatControl(FloatControl value) { _mm_setcsr(value); }
#elif defined(__aarch64__)
using FloatControl = uint64_t;
inline constexpr FloatControl floatBlockModeBits = FloatControl{1} << 24;
inline FloatControl readFloatControl()
{
    FloatControl value;
    __asm__ volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
    return value;
}
inline void writeFloatControl(FloatControl value) { __asm__ volatile("msr fpcr, %0" : : "r"(value) : "memory"); }
#else
#error "no floating-point control register known for this processor"
#endif

// Writing the register is slow, so it is written only when a bit changes: a
// host that already runs with the block's bits set pays nothing. The register
// is read once at each end: current is what it holds now.
inline void setFloatControl(FloatControl value, FloatControl current)
{
    if (value != current)
        writeFloatControl(value);
}

// Sets the block's bits; returns the register as it was, for leaveFloatBlockMode.
inline FloatControl enterFloatBlockMode()
{
    const FloatControl saved = readFloatControl();
    setFloatControl(saved | floatBlockModeBits, saved);
    return saved;
}

// The block's bits as they were at entry; every other bit as the block left it.
inline void leaveFloatBlockMode(FloatControl saved)
{
    const FloatControl current = readFloatControl();
    setFloatControl((current & ~floatBlockModeBits) | (saved & floatBlockModeBits), current);
}
