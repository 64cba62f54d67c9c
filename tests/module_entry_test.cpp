// Entry and exit of the POSIX platform unit, built into a test library that
// also hands out its module-wide paths, loaded from test bundles in the build
// tree. The entry and exit names come from the build, so that the same tests
// run on every export naming of the unit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/heap_watch.h"
#include "vst3/module_paths.h"

namespace fs = std::filesystem;

namespace {

// A layout differs only in the folder above the bundle; the bundle keeps the same name in each, so
// what a case tests is how the path resolves.
fs::path bundleIn(const std::string& layout) { return fs::path(QV_TEST_BUNDLES) / layout / "qvfx_test.vst3"; }

// Joins names only and resolves no link, so a linked layout is really loaded through its link.
fs::path moduleFileIn(const fs::path& bundle) { return bundle / "Contents" / QV_TEST_ARCH_DIR / QV_TEST_MODULE_FILE; }

// Owns one dlopen handle and the four functions found in it. Copying is deleted because two copies
// would close the same handle. A test must see ready() return true before it calls anything else
// here, since the forwarding methods use their pointers unchecked.
class TestLibrary {
public:
    // RTLD_NOW binds every undefined function at load, so an unresolved one shows as a failed load
    // with a message instead of a crash at the first call.
    explicit TestLibrary(const fs::path& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_ == nullptr) {
            // The text is copied at once, because the next dl call may overwrite or clear it.
            error_ = dlerror();
            return;
        }
        // dlsym returns an untyped address, so the signatures written here must be kept equal to
        // the library's by hand; the compiler cannot compare them.
        entry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, QV_ENTRY_SYMBOL));
        exit_ = reinterpret_cast<bool (*)()>(dlsym(handle_, QV_EXIT_SYMBOL));
        paths_ = reinterpret_cast<const ModulePaths* (*)()>(dlsym(handle_, "testModulePaths"));
        split_ = reinterpret_cast<bool (*)(char*, char**, char**)>(dlsym(handle_, "testSplitModulePath"));
        // One missing symbol makes ready() false. The handle stays open and the destructor still
        // closes it.
        if (entry_ == nullptr || exit_ == nullptr || paths_ == nullptr || split_ == nullptr)
            error_ = "a symbol is missing";
    }
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;
    // References and pointers obtained through paths() belong to the library and must not be used
    // after this.
    ~TestLibrary()
    {
        if (handle_ != nullptr)
            dlclose(handle_);
    }

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The argument is null, so a successful entry shows that the unit finds its own file without
    // help from the caller.
    bool entry() const { return entry_(nullptr); }
    bool exit() const { return exit_(); }
    const ModulePaths& paths() const { return *paths_(); }
    bool split(char* path, char** bindir, char** datadir) const { return split_(path, bindir, datadir); }

private:
    void* handle_;
    std::string error_;
    bool (*entry_)(void*) = nullptr;
    bool (*exit_)() = nullptr;
    const ModulePaths* (*paths_)() = nullptr;
    bool (*split_)(char*, char**, char**) = nullptr;
};

// The state before the first entry and after the last exit. Null pointers matter as much as the
// count: a freed path must not stay behind as a dangling pointer.
void expectNotEntered(const ModulePaths& paths)
{
    EXPECT_EQ(paths.refs, 0);
    EXPECT_EQ(paths.bindir, nullptr);
    EXPECT_EQ(paths.datadir, nullptr);
}

void expectPathsOf(const ModulePaths& paths, const fs::path& bundle)
{
    // The expected folders start from the resolved bundle, which must exist or canonical throws.
    // The parts below it are joined afterwards, so Resources itself may be absent.
    const fs::path resolved = fs::canonical(bundle);
    // Building a std::string from null is undefined, so these two stop the helper early. They
    // return from the helper only; the calling test goes on.
    ASSERT_NE(paths.bindir, nullptr);
    ASSERT_NE(paths.datadir, nullptr);
    EXPECT_EQ(std::string(paths.bindir), (resolved / "Contents" / QV_TEST_ARCH_DIR).string());
    EXPECT_EQ(std::string(paths.datadir), (resolved / "Contents" / "Resources").string());
}

TEST(ModuleEntry, EntriesAreCountedAndTheLastExitFreesThePaths)
{
    TestLibrary library(moduleFileIn(bundleIn("in_place")));
    ASSERT_TRUE(library.ready()) << library.error();
    const ModulePaths& paths = library.paths();
    expectNotEntered(paths);

    ASSERT_TRUE(library.entry());
    EXPECT_EQ(paths.refs, 1);
    // Addresses are kept, not copies of the text, so a second entry that recomputed equal paths
    // would still be noticed.
    const char* bindir = paths.bindir;
    const char* datadir = paths.datadir;
    ASSERT_TRUE(library.entry());
    EXPECT_EQ(paths.refs, 2);
    EXPECT_EQ(paths.bindir, bindir);
    EXPECT_EQ(paths.datadir, datadir);

    EXPECT_TRUE(library.exit());
    EXPECT_EQ(paths.refs, 1);
    EXPECT_EQ(paths.bindir, bindir);
    EXPECT_EQ(paths.datadir, datadir);
    // Reading the text after one of two exits also shows that the first exit did not free it.
    expectPathsOf(paths, bundleIn("in_place"));

    EXPECT_FALSE(library.exit()) << "the exit that frees the paths returns false";
    expectNotEntered(paths);
}

TEST(ModuleEntry, PathsAreTheResolvedBundleFolders)
{
    struct Case {
        const char* layout;
        const char* resolvesTo;
    };
    const Case cases[] = {
        {"in_place", "in_place"},
        {"no_resources", "no_resources"},      // the missing folder is still named
        {"linked_bundle", "in_place"},         // the bundle folder is a symbolic link
        {"linked_file", "in_place"},           // the module file is a symbolic link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        TestLibrary library(moduleFileIn(bundleIn(c.layout)));
        ASSERT_TRUE(library.ready()) << library.error();
        ASSERT_TRUE(library.entry());
        // For linked_bundle and linked_file the expected folders are those of in_place, the target
        // of the link.
        expectPathsOf(library.paths(), bundleIn(c.resolvesTo));
        EXPECT_FALSE(library.exit());
    }
    // Naming the missing folder must not have created it.
    EXPECT_FALSE(fs::exists(bundleIn("no_resources") / "Contents" / "Resources"));
}

TEST(ModuleEntry, AnUnmatchedExitFreesNothingAndKeepsTheCountAtZero)
{
    TestLibrary library(moduleFileIn(bundleIn("in_place")));
    ASSERT_TRUE(library.ready()) << library.error();
    const ModulePaths& paths = library.paths();
    EXPECT_FALSE(library.exit());
    expectNotEntered(paths);

    ASSERT_TRUE(library.entry());
    EXPECT_FALSE(library.exit());
    // Read after a complete entry and exit, so only the two surplus exits are measured. Without
    // the allocation hook both readings are 0 and the comparison says nothing.
    const long long blocks = heapWatch::outstandingBlocks();
    EXPECT_FALSE(library.exit());
    EXPECT_FALSE(library.exit());
    EXPECT_EQ(heapWatch::outstandingBlocks(), blocks);
    expectNotEntered(paths);

    ASSERT_TRUE(library.entry()) << "a later entry starts afresh";
    EXPECT_EQ(paths.refs, 1);
    EXPECT_FALSE(library.exit());
}

// A private copy of the bundle whose folder the test moves away, so that the
// module's own file name no longer resolves.
TEST(ModuleEntry, AFailedEntryLeavesNothingAndTheNextOneComputesThePaths)
{
    // The process id keeps test processes that run at the same time out of each other's folders.
    const fs::path scratch = fs::path(QV_TEST_BUNDLES) / ("scratch_" + std::to_string(getpid()));
    const fs::path bundle = scratch / "qvfx_test.vst3";
    fs::remove_all(scratch);
    // copy_file does not create folders, so the whole chain down to the module file has to exist
    // first.
    fs::create_directories(moduleFileIn(bundle).parent_path());
    fs::copy_file(moduleFileIn(bundleIn("in_place")), moduleFileIn(bundle));
    {
        // The inner block unloads the library before the scratch folder is removed.
        TestLibrary library(moduleFileIn(bundle));
        ASSERT_TRUE(library.ready()) << library.error();
        const ModulePaths& paths = library.paths();
        // The loaded code stays mapped after the move; only the file name the loader remembers
        // goes stale.
        fs::rename(bundle, scratch / "moved.vst3");
        const long long blocks = heapWatch::outstandingBlocks();
        EXPECT_FALSE(library.entry());
        EXPECT_EQ(heapWatch::outstandingBlocks(), blocks);
        expectNotEntered(paths);
        // A failed entry must not have been counted, so this exit is an unmatched one.
        EXPECT_FALSE(library.exit());
        expectNotEntered(paths);

        // With the folder back in place the same loaded library must try again and not remember
        // its failure.
        fs::rename(scratch / "moved.vst3", bundle);
        ASSERT_TRUE(library.entry());
        EXPECT_EQ(paths.refs, 1);
        expectPathsOf(paths, bundle);
        EXPECT_FALSE(library.exit());
    }
    fs::remove_all(scratch);
}

// Every allocation of the entry in turn fails: each failed entry leaves
// nothing allocated and the count at 0, and the entry after it succeeds.
TEST(ModuleEntry, AnAllocationFailureAnywhereInTheEntryLeavesNothing)
{
    if (!heapWatch::available())
        GTEST_SKIP() << "no allocation hook on this C library";
    TestLibrary library(moduleFileIn(bundleIn("in_place")));
    ASSERT_TRUE(library.ready()) << library.error();
    const ModulePaths& paths = library.paths();
    int failures = 0;
    // If an entry allocates n times, indexes 0 to n-1 each break one allocation and index n lets
    // the entry through, which ends the loop.
    for (long long index = 0; index < 16; ++index) {
        const long long blocks = heapWatch::outstandingBlocks();
        heapWatch::failAllocation(index);
        const bool entered = library.entry();
        // Disarmed at once, or the failure could strike an allocation of the test itself. The
        // block count is read next, before the trace and the checks allocate.
        heapWatch::stopFailing();
        const long long blocksAfter = heapWatch::outstandingBlocks();
        if (entered)
            break;
        SCOPED_TRACE(index);
        ++failures;
        EXPECT_EQ(blocksAfter, blocks);
        expectNotEntered(paths);
    }
    EXPECT_GE(failures, 2) << "the copy of the folder and the resource path both allocate";
    // The entry that ended the loop is still open, so the count is 1 and not the number of
    // attempts.
    EXPECT_EQ(paths.refs, 1);
    expectPathsOf(paths, bundleIn("in_place"));
    EXPECT_FALSE(library.exit());
}

// Splitting works on the text it is given, so the library is loaded but never entered and the
// paths need not exist.
TEST(ModuleEntry, PathCutting)
{
    TestLibrary library(moduleFileIn(bundleIn("in_place")));
    ASSERT_TRUE(library.ready()) << library.error();
    struct Case {
        const char* path;
        const char* bindir; // null: refused
        const char* datadir;
    };
    // Cutting the file name gives bindir; cutting one more component and adding /Resources gives
    // datadir. For /dir/file.so that is /dir, then an empty prefix, hence /Resources.
    const Case cases[] = {
        {"/a/b.vst3/Contents/x86_64-linux/b.so", "/a/b.vst3/Contents/x86_64-linux", "/a/b.vst3/Contents/Resources"},
        {"/dir/file.so", "/dir", "/Resources"},
        {"/file.so", nullptr, nullptr}, // a file in the root folder has no parent folder to cut to
        {"file.so", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // split takes a writable buffer, so each case gets its own copy of the literal.
        std::string path = c.path;
        char* bindir = nullptr;
        char* datadir = nullptr;
        // Read after the copy is made, because a long path takes a heap block of its own.
        const long long blocks = heapWatch::outstandingBlocks();
        const bool split = library.split(path.data(), &bindir, &datadir);
        if (c.bindir == nullptr) {
            EXPECT_FALSE(split);
            EXPECT_EQ(bindir, nullptr);
            EXPECT_EQ(datadir, nullptr);
            EXPECT_EQ(heapWatch::outstandingBlocks(), blocks);
            continue;
        }
        ASSERT_TRUE(split);
        EXPECT_STREQ(bindir, c.bindir);
        EXPECT_STREQ(datadir, c.datadir);
        // Both results are separate malloc blocks that the caller has to free.
        std::free(bindir);
        std::free(datadir);
    }
}

} // namespace
