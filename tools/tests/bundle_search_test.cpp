// Which bundle qvfx-render loads when it is given no --bundle: the tool is
// copied into a build-tree, an installed and a bare layout and run there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/bundle_path.h"
#include "tools/bundle_search.h"
#include "tools/tests/run_program.h"

namespace fs = std::filesystem;

namespace {

// A folder that looks like a bundle to the search (a module file is there) but
// does not load: the tool's error then names the module file it chose.
void makeDecoy(const fs::path& bundle)
{
    // The path comes from the helper that names a bundle's module file, so the decoy sits exactly
    // where a real module would.
    const fs::path module = bundleModulePath(bundle.string());
    fs::create_directories(module.parent_path());
    std::ofstream(module) << "not a module";
}

// These two folders are candidates whatever the layout, so a test that expects no bundle cannot
// hold on a machine that has one there.
bool systemBundleInstalled()
{
    return fs::exists("/usr/lib/vst3/qvfx_hipass.vst3") || fs::exists("/usr/local/lib/vst3/qvfx_hipass.vst3");
}

TEST(BundleSearch, CandidatesInOrderWithoutRepeats)
{
    using List = std::vector<std::string>;
    struct Case {
        std::string exeDir, home;
        List expected;
    };
    // The tool's parent folder supplies the first two candidates, so an empty tool folder drops
    // both and an empty home drops its own. For /usr/bin the prefix's lib/vst3 is also a system
    // folder: it appears once, at its earlier place.
    const std::vector<Case> cases = {
        {"/src/build/ci/tools", "/home/u",
         {"/src/build/ci/qvfx_hipass.vst3", "/src/build/ci/lib/vst3/qvfx_hipass.vst3", "/home/u/.vst3/qvfx_hipass.vst3",
          "/usr/lib/vst3/qvfx_hipass.vst3", "/usr/local/lib/vst3/qvfx_hipass.vst3"}},
        {"/usr/bin", "/root",
         {"/usr/qvfx_hipass.vst3", "/usr/lib/vst3/qvfx_hipass.vst3", "/root/.vst3/qvfx_hipass.vst3",
          "/usr/local/lib/vst3/qvfx_hipass.vst3"}},
        {"/usr/local/bin", "",
         {"/usr/local/qvfx_hipass.vst3", "/usr/local/lib/vst3/qvfx_hipass.vst3", "/usr/lib/vst3/qvfx_hipass.vst3"}},
        {"", "/home/u", {"/home/u/.vst3/qvfx_hipass.vst3", "/usr/lib/vst3/qvfx_hipass.vst3",
                         "/usr/local/lib/vst3/qvfx_hipass.vst3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultBundleCandidates(c.exeDir, c.home), c.expected) << c.exeDir << " " << c.home;
}

TEST(BundleSearch, ToolPicksTheFirstBundleOfItsLayout)
{
    const fs::path root = fs::path(testing::TempDir()) / "qv_bundle_search";
    // Leftovers of an interrupted run would make copy_file fail, since it refuses to overwrite by
    // default.
    fs::remove_all(root);
    struct Case {
        std::string name, toolDir;
        std::vector<std::string> decoys; // relative to the case folder
        std::string chosen;              // "" for none
    };
    // Each case removes the winner of the one before, so the next candidate in the order has to be
    // chosen.
    const std::vector<Case> cases = {
        {"build", "tools", {"qvfx_hipass.vst3", "lib/vst3/qvfx_hipass.vst3", "home/.vst3/qvfx_hipass.vst3"},
         "qvfx_hipass.vst3"},
        {"prefix", "bin", {"lib/vst3/qvfx_hipass.vst3", "home/.vst3/qvfx_hipass.vst3"}, "lib/vst3/qvfx_hipass.vst3"},
        {"home", "bin", {"home/.vst3/qvfx_hipass.vst3"}, "home/.vst3/qvfx_hipass.vst3"},
        {"none", "bin", {}, ""},
    };
    for (const Case& c : cases) {
        if (c.chosen.empty() && systemBundleInstalled())
            continue; // the system's bundle would be found
        const fs::path dir = root / c.name;
        fs::create_directories(dir / c.toolDir);
        // The run gets this folder as its home, which keeps a bundle in the real user's home out
        // of the search.
        fs::create_directories(dir / "home");
        fs::copy_file(QV_RENDER_TOOL, dir / c.toolDir / "qvfx-render");
        for (const std::string& decoy : c.decoys)
            makeDecoy(dir / decoy);
        const RunResult r = runProgram(dir / c.toolDir / "qvfx-render", {"--info"}, dir, dir / "home");
        // Every run has to fail, because a decoy does not load and the last case has none.
        EXPECT_NE(r.exitCode, 0) << c.name;
        if (c.chosen.empty()) {
            EXPECT_NE(r.err.find("no qvfx_hipass bundle found in " + (dir / "qvfx_hipass.vst3").string()),
                      std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--bundle DIR"), std::string::npos) << r.err;
        } else {
            // Matching on through /Contents/ ties the error to a module file inside the expected
            // bundle, not merely to a path that mentions it.
            EXPECT_NE(r.err.find("cannot load " + (dir / c.chosen).string() + "/Contents/"), std::string::npos)
                << c.name << ": " << r.err;
        }
    }
    fs::remove_all(root);
}

TEST(BundleSearch, InstalledLayoutLoadsAndDescribesTheModule)
{
    const fs::path prefix = fs::path(testing::TempDir()) / "qv_bundle_prefix";
    fs::remove_all(prefix);
    // The home stays empty and the prefix's own folder comes before the system ones, so an
    // installed bundle cannot be picked instead and no skip is needed.
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib/vst3");
    fs::create_directories(prefix / "home");
    fs::copy_file(QV_RENDER_TOOL, prefix / "bin/qvfx-render");
    // A bundle is a folder tree; without the recursive option its subfolders, and the module in
    // them, would be left behind.
    fs::copy(QV_BUNDLE, prefix / "lib/vst3/qvfx_hipass.vst3", fs::copy_options::recursive);
    const RunResult r = runProgram(prefix / "bin/qvfx-render", {"--info"}, prefix, prefix / "home");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The name is expected in the description printed by the tool, so finding the bundle is not
    // enough: its module must load and describe itself.
    EXPECT_NE(r.out.find("\"Name\": \"qvfx_hipass\""), std::string::npos) << r.out;
    fs::remove_all(prefix);
}

} // namespace
