// Where a VST 3 bundle keeps its module file on this platform.
#pragma once

#include <string>

// The bundle's name without its ".vst3" suffix ("qvfx_hipass" for
// ".../qvfx_hipass.vst3/"); trailing separators are ignored.
std::string bundleStem(const std::string& bundleDir);

// <bundle>/Contents/x86_64-linux/<stem>.so (aarch64-linux on arm64),
// .../x86_64-win/<stem>.vst3 or .../MacOS/<stem>.
std::string bundleModulePath(const std::string& bundleDir);
