// qvfx-moduleinfo BUNDLE OUT.json: loads the bundle's module as a host does
// and writes the moduleinfo.json that describes its factory. The build runs
// it on every freshly linked module, so the file always says what the
// factory says. The file appears whole or not at all.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/bundle_path.h"
#include "tools/module_description.h"
#include "host/module_loader.h"

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "qvfx-moduleinfo: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: qvfx-moduleinfo BUNDLE.vst3 OUT.json");
    const std::string bundle = argv[1];
    const std::filesystem::path out = argv[2];

    LoadedModule module;
    if (!module.load(bundleModulePath(bundle)))
        return fail(module.error());
    FactoryRecord factory;
    std::string error;
    if (!describeFactory(module.factory(), factory, error))
        return fail(bundle + ": " + error);
    const std::string json = moduleInfoJson(bundleStem(bundle), factory);
    module.unload();

    std::filesystem::path temporary = out;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << json;
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return fail("cannot write " + temporary.string());
        }
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, out, renameError);
    if (renameError) {
        std::filesystem::remove(temporary, renameError);
        return fail("cannot write " + out.string());
    }
    return 0;
}
