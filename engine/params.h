// The parameter table and the mapping between normalized (host, 0 to 1),
// plain (Hz) and stored values, shared by the processor and the controller.
// All arithmetic is double precision with the platform's exp and log.
#pragma once

#include <cstdint>

struct ParamDescriptor {
    uint64_t reserved; // 0 in every entry; read by nothing
    double plainMin;
    double plainMax;
    double plainDefault;
    uint32_t flags;
    double logSpan; // ln(plainMax / plainMin), read only by the logarithmic mapping
};

inline constexpr uint32_t paramFlagsTwoValued = 3; // either bit: snapped to 0 or 1
inline constexpr uint32_t paramFlagInteger = 4;    // rounded to the nearest integer, halves away from zero
inline constexpr uint32_t paramFlagLogarithmic = 8;

inline constexpr int32_t parameterCount = 1;
inline constexpr int32_t parameterCutoff = 0;

// Read-only; shared by every instance on every thread.
extern const ParamDescriptor parameterInData[parameterCount];

// Neither snaps nor clamps.
double paramNormalizedToPlain(const ParamDescriptor& entry, double normalized);

// Does not clamp. Under the logarithmic mapping a plain value of 0 or below (or one
// so small that plain / plainMin underflows to 0) maps as the smallest positive
// double would, about -107.8 for the cutoff: finite and below every real value.
double paramPlainToNormalized(const ParamDescriptor& entry, double plain);

// The normalized form of the entry's plain default.
double paramDefaultNormalized(const ParamDescriptor& entry);

// Snaps (two-valued, else integer) and then clamps to [plainMin, plainMax].
// A NaN passes unchanged unless the entry snaps.
double paramConstrainPlain(const ParamDescriptor& entry, double plain);
