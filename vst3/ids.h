// The module's two class identifiers, stored in this platform's byte order.
#pragma once

#include "shared/plugin_description.h"
#include "vst3/abi/base.h"

inline constexpr StoredUid storedUidOf(const ClassId& id)
{
    return makeUid(id.words[0], id.words[1], id.words[2], id.words[3]);
}
inline constexpr StoredUid dataPluginCID = storedUidOf(vst3ProcessorId);
inline constexpr StoredUid dataControllerCID = storedUidOf(vst3ControllerId);
