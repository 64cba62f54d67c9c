// Where qvfx-render finds the qvfx_hipass bundle when it is given no --bundle.
#pragma once

#include <string>
#include <vector>

// The folders to try, in order, for a tool that lies in executableDir:
//   <dir>/../qvfx_hipass.vst3          the build tree (build/<preset>/tools/qvfx-render)
//   <dir>/../lib/vst3/qvfx_hipass.vst3 the prefix it is installed in (/usr/bin -> /usr/lib/vst3)
//   $HOME/.vst3/qvfx_hipass.vst3        one user's plug-ins (left out without a home)
//   /usr/lib/vst3/qvfx_hipass.vst3, /usr/local/lib/vst3/qvfx_hipass.vst3
// Repeats are left out.
std::vector<std::string> defaultBundleCandidates(const std::string& executableDir, const std::string& home);

// The first candidate for this process that holds the module file; false with
// an error naming every folder tried when none does.
bool findDefaultBundle(std::string& bundle, std::string& error);
