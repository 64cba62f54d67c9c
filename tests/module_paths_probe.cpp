// Compiled only into the test library of the platform unit, never into the
// shipped module: hands the tests the module-wide paths and the path cutting.
#include "vst3/module_paths.h"
#include "vst3/platform.h"
#include "vst3/vst3_export.h"

extern "C" VST3_EXPORT const ModulePaths* testModulePaths() { return &modulePaths(); }

extern "C" VST3_EXPORT bool testSplitModulePath(char* path, char** bindir, char** datadir)
{
    return splitModulePath(path, platformPathSeparator, bindir, datadir);
}
