// The LV2 plug-in's ports: the one table that both the module
// (connect_port) and its description (the bundle's .ttl files, written at
// build time from it) are made from.
#pragma once

#include <cstdint>

#include "shared/plugin_description.h"

enum class Lv2PortKind { audioInput, audioOutput, controlInput };

struct Lv2Port {
    Lv2PortKind kind;
    const char* symbol;
    const char* name;
    int32_t parameter; // the parameter a control port carries, in its plain unit; -1 for audio
};

inline constexpr uint32_t lv2PortInput = 0;
inline constexpr uint32_t lv2PortOutput = 1;
inline constexpr uint32_t lv2PortCutoff = 2;

inline constexpr Lv2Port lv2Ports[] = {
    {Lv2PortKind::audioInput, "in", "Input", -1},
    {Lv2PortKind::audioOutput, "out", "Output", -1},
    {Lv2PortKind::controlInput, "cutoff", cutoffParameter.name, parameterCutoff},
};
