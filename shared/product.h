// The plug-in's identity as every format names it.
#pragma once

inline constexpr char productName[] = "Quorvandel 1st-order highpass example";
inline constexpr char productVendor[] = "Velmoran";
inline constexpr char productUrl[] = "https://www.velmoran.com";
inline constexpr char productEmail[] = "support@velmoran.com";

// The version text of the VST 3 class infos, as hosts have listed it since the
// first release. Every other place carries the build's version (QV_VERSION,
// from cmake/version.cmake).
inline constexpr char vst3ClassVersion[] = "1.3.0.1";

// The parameter: one id and one name in every format's table.
inline constexpr unsigned cutoffParamId = 0x6a566fcd;
inline constexpr char cutoffName[] = "Cutoff";
inline constexpr char cutoffUnits[] = "Hz";
inline constexpr double cutoffDefaultNormalized = 0.5663233347786729; // the normalized form of 1000 Hz
