// DllMain entry and exit of the Windows platform unit, built into a test DLL
// that also hands out its module-wide paths, loaded from test bundles beside
// this program: one in place, one under a folder chain far longer than
// MAX_PATH (and without a Resources folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "vst3/module_paths.h"

namespace {

// The folder of this program, from a buffer large enough for any path.
std::string programFolder()
{
    std::string name(32768, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(length);
    return name.substr(0, name.rfind('\\'));
}

std::string bundleIn(const std::string& layout)
{
    return programFolder() + "\\" QV_TEST_BUNDLES "\\" + layout + "\\qvfx_test.vst3";
}

std::string moduleFileIn(const std::string& bundle) { return bundle + "\\Contents\\x86_64-win\\qvfx_test.vst3"; }

// The loader may report a long path with or without its "\\?\" prefix.
std::string withoutLongPrefix(const char* path)
{
    const std::string text = path != nullptr ? path : "";
    return text.rfind("\\\\?\\", 0) == 0 ? text.substr(4) : text;
}

class TestDll {
public:
    // Loads through the "\\?\" form, which takes paths beyond MAX_PATH.
    explicit TestDll(const std::string& file)
    {
        const std::string longForm = "\\\\?\\" + file;
        std::wstring wide(longForm.begin(), longForm.end());
        handle_ = LoadLibraryW(wide.c_str());
        if (handle_ == nullptr)
            return;
        paths_ = reinterpret_cast<const ModulePaths* (*)()>(symbol("testModulePaths"));
        split_ = reinterpret_cast<bool (*)(char*, char**, char**)>(symbol("testSplitModulePath"));
        dllMain_ = reinterpret_cast<BOOL (*)(DWORD)>(symbol("testDllMain"));
    }
    TestDll(const TestDll&) = delete;
    TestDll& operator=(const TestDll&) = delete;
    ~TestDll()
    {
        if (handle_ != nullptr)
            FreeLibrary(handle_);
    }

    bool ready() const { return handle_ != nullptr && paths_ != nullptr && split_ != nullptr && dllMain_ != nullptr; }
    const ModulePaths& paths() const { return *paths_(); }
    BOOL attach() const { return dllMain_(DLL_PROCESS_ATTACH); }
    BOOL detach() const { return dllMain_(DLL_PROCESS_DETACH); }
    BOOL threadEvent(DWORD reason) const { return dllMain_(reason); }
    bool split(char* path, char** bindir, char** datadir) const { return split_(path, bindir, datadir); }

private:
    void* symbol(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(handle_, name)); }

    HMODULE handle_ = nullptr;
    const ModulePaths* (*paths_)() = nullptr;
    bool (*split_)(char*, char**, char**) = nullptr;
    BOOL (*dllMain_)(DWORD) = nullptr;
};

void expectPathsOf(const ModulePaths& paths, const std::string& bundle)
{
    EXPECT_EQ(withoutLongPrefix(paths.bindir), bundle + "\\Contents\\x86_64-win");
    EXPECT_EQ(withoutLongPrefix(paths.datadir), bundle + "\\Contents\\Resources");
}

TEST(DllMainEntry, TheLoadEntersOnceFurtherEntriesAreCountedAndTheLastExitFrees)
{
    const std::string bundle = bundleIn("in_place");
    TestDll dll(moduleFileIn(bundle));
    ASSERT_TRUE(dll.ready()) << moduleFileIn(bundle);
    const ModulePaths& paths = dll.paths();
    EXPECT_EQ(paths.refs, 1);
    expectPathsOf(paths, bundle);

    const char* bindir = paths.bindir;
    const char* datadir = paths.datadir;
    EXPECT_EQ(dll.attach(), TRUE);
    EXPECT_EQ(paths.refs, 2);
    EXPECT_EQ(paths.bindir, bindir); // kept, not computed again
    EXPECT_EQ(paths.datadir, datadir);
    EXPECT_EQ(dll.threadEvent(DLL_THREAD_ATTACH), TRUE);
    EXPECT_EQ(dll.threadEvent(DLL_THREAD_DETACH), TRUE);
    EXPECT_EQ(paths.refs, 2);

    EXPECT_EQ(dll.detach(), TRUE);
    EXPECT_EQ(paths.refs, 1);
    EXPECT_EQ(paths.bindir, bindir);
    EXPECT_EQ(dll.detach(), TRUE);
    EXPECT_EQ(paths.refs, 0);
    EXPECT_EQ(paths.bindir, nullptr);
    EXPECT_EQ(paths.datadir, nullptr);
    // An exit without an entry frees nothing twice.
    EXPECT_EQ(dll.detach(), TRUE);
    EXPECT_EQ(paths.refs, 0);

    // A new first entry computes the paths afresh; the unload's exit frees them.
    EXPECT_EQ(dll.attach(), TRUE);
    EXPECT_EQ(paths.refs, 1);
    expectPathsOf(paths, bundle);
}

// GetModuleFileNameA truncates a name that does not fit its buffer; a fixed
// MAX_PATH buffer would cut the truncated name into a wrong folder.
TEST(DllMainEntry, AModulePathFarBeyondMaxPathIsTakenWhole)
{
    const std::string bundle = bundleIn(QV_TEST_LONG_LAYOUT);
    ASSERT_GT(moduleFileIn(bundle).size(), 2u * MAX_PATH);
    TestDll dll(moduleFileIn(bundle));
    ASSERT_TRUE(dll.ready()) << moduleFileIn(bundle);
    EXPECT_EQ(dll.paths().refs, 1);
    // This bundle has no Resources folder: its path is named all the same.
    expectPathsOf(dll.paths(), bundle);
}

TEST(DllMainEntry, PathsAreCutAtTheLastTwoBackslashes)
{
    struct Case {
        const char* path;
        const char* bindir; // null: refused
        const char* datadir;
    };
    const Case cases[] = {
        {"C:\\b.vst3\\Contents\\x86_64-win\\m.vst3", "C:\\b.vst3\\Contents\\x86_64-win", "C:\\b.vst3\\Contents\\Resources"},
        {"C:\\x\\m.vst3", "C:\\x", "C:\\Resources"},
        {"\\\\server\\share\\m.vst3", "\\\\server\\share", "\\\\server\\Resources"},
        {"C:/b/Contents/x86_64-win/m.vst3", nullptr, nullptr}, // forward slashes are not cut
        {"C:\\m.vst3", nullptr, nullptr},                      // no folder with a parent
        {"m.vst3", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    TestDll dll(moduleFileIn(bundleIn("in_place")));
    ASSERT_TRUE(dll.ready());
    for (const Case& c : cases) {
        char* path = _strdup(c.path);
        char* bindir = nullptr;
        char* datadir = nullptr;
        const bool split = dll.split(path, &bindir, &datadir);
        std::free(path);
        EXPECT_EQ(split, c.bindir != nullptr) << c.path;
        if (split && c.bindir != nullptr) {
            EXPECT_STREQ(bindir, c.bindir) << c.path;
            EXPECT_STREQ(datadir, c.datadir) << c.path;
        }
        if (!split) {
            EXPECT_EQ(bindir, nullptr) << c.path;
            EXPECT_EQ(datadir, nullptr) << c.path;
        }
        std::free(bindir);
        std::free(datadir);
    }
}

} // namespace
