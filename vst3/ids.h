// The module's two class identifiers, stored in this platform's byte order.
#pragma once

#include "vst3/abi/base.h"

inline constexpr StoredUid dataPluginCID = makeUid(0x5C94DE6C, 0x3D3A4BF6, 0x8201F01C, 0xE6474478);
inline constexpr StoredUid dataControllerCID = makeUid(0x4836F8E1, 0x56DA4D33, 0xB3254F41, 0xBC310909);
