// A power cut at any moment of a render that replaces an old file: the
// output folder is a file system in user space that records every write and
// flush (tools/tests/recording_fs.cpp); the record is replayed to each point
// in it, keeping only what was flushed before that point, as a disk that
// loses power keeps it. At every point the output's name must hold the old
// file or the complete new one: never a mix, an empty file or nothing. Two
// disks are played: one that keeps a name only once its folder is flushed,
// and one that keeps every name change in order but data only once flushed.
// Skipped where FUSE cannot mount (no /dev/fuse, no permission).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/tests/render_support.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool mounted(const fs::path& mountPoint, const fs::path& parent)
{
    struct stat point {}, above {};
    return stat(mountPoint.c_str(), &point) == 0 && stat(parent.c_str(), &above) == 0 && point.st_dev != above.st_dev;
}

// The disk a power cut leaves, replayed from the record call by call.
class Disk {
public:
    Disk(unsigned long long oldInode, const std::string& oldFile)
    {
        names_["/out.wav"] = flushedNames_["/out.wav"] = oldInode;
        written_[oldInode] = flushed_[oldInode] = oldFile;
    }
    void apply(const std::string& line, std::istream& data)
    {
        std::istringstream words(line);
        std::string kind, path, to;
        unsigned long long inode = 0;
        words >> kind;
        if (kind == "create") {
            words >> inode >> path;
            names_[path] = inode;
            written_[inode].clear();
        } else if (kind == "write") {
            long long offset = 0, length = 0;
            words >> inode >> offset >> length;
            std::string bytes(static_cast<size_t>(length), '\0');
            data.read(bytes.data(), length);
            std::string& file = written_[inode];
            if (file.size() < static_cast<size_t>(offset + length))
                file.resize(static_cast<size_t>(offset + length));
            file.replace(static_cast<size_t>(offset), bytes.size(), bytes);
        } else if (kind == "truncate") {
            long long size = 0;
            words >> inode >> size;
            written_[inode].resize(static_cast<size_t>(size));
        } else if (kind == "fsync") {
            words >> inode;
            flushed_[inode] = written_[inode];
        } else if (kind == "rename") {
            words >> inode >> path >> to;
            names_.erase(path);
            names_[to] = inode;
        } else if (kind == "link") {
            words >> inode >> to;
            names_[to] = inode;
        } else if (kind == "unlink") {
            words >> path;
            names_.erase(path);
        } else if (kind == "fsyncdir") {
            flushedNames_ = names_;
        }
    }
    // What the name holds after a cut now: names kept once their folder is
    // flushed, or every name change kept; data only once flushed.
    std::string afterCut(bool everyNameKept) const
    {
        const auto& names = everyNameKept ? names_ : flushedNames_;
        const auto name = names.find("/out.wav");
        if (name == names.end())
            return "(no file)";
        const auto data = flushed_.find(name->second);
        return data == flushed_.end() ? "" : data->second;
    }

private:
    std::map<std::string, unsigned long long> names_, flushedNames_;
    std::map<unsigned long long, std::string> written_, flushed_;
};

TEST_F(RenderTool, APowerCutLeavesTheOldFileOrTheNewOne)
{
    if (access("/dev/fuse", R_OK | W_OK) != 0 || std::system("command -v fusermount3 > /dev/null") != 0)
        GTEST_SKIP() << "no FUSE here (/dev/fuse, fusermount3)";
    const fs::path backing = dir / "backing", mountPoint = dir / "mnt", log = dir / "record";
    fs::create_directories(backing);
    fs::create_directories(mountPoint);
    writeWav(dir / "in.wav", 2, 48000, testSignal(2 * 48000 * 25, 7)); // 9.6 MB of floats
    const std::string oldFile = "the old file";
    writeFile(backing / "out.wav", oldFile);
    struct stat old {};
    ASSERT_EQ(stat((backing / "out.wav").c_str(), &old), 0);

    RunningProgram fileSystem =
        startProgram(QV_RECORDING_FS, {backing.string(), log.string(), mountPoint.string()}, dir, ChildSetup{});
    for (int tries = 0; tries < 500 && !mounted(mountPoint, dir); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!mounted(mountPoint, dir)) {
        kill(fileSystem.pid, SIGTERM);
        const RunResult r = fileSystem.finish();
        GTEST_SKIP() << "FUSE does not mount here: " << r.err;
    }
    const RunResult render = runTool({"-q", (dir / "in.wav").string(), (mountPoint / "out.wav").string()}, dir);
    std::system(("fusermount3 -u '" + mountPoint.string() + "'").c_str());
    fileSystem.finish();
    ASSERT_EQ(render.exitCode, 0) << render.err;
    const std::string newFile = contents(backing / "out.wav");
    ASSERT_GT(newFile.size(), 9000000u);

    Disk disk(static_cast<unsigned long long>(old.st_ino), oldFile);
    std::ifstream record(log), data(log.string() + ".data", std::ios::binary);
    int cuts = 0;
    for (std::string line;; ++cuts) {
        for (const bool everyNameKept : {false, true}) {
            const std::string left = disk.afterCut(everyNameKept);
            ASSERT_TRUE(left == oldFile || left == newFile)
                << "a cut after call " << cuts << " (" << line << ") leaves " << left.size() << " bytes"
                << (everyNameKept ? ", every name change kept" : ", names kept once their folder is flushed");
        }
        if (!std::getline(record, line))
            break;
        disk.apply(line, data);
    }
    EXPECT_GE(cuts, 200) << "too few calls recorded to cut at";
    EXPECT_EQ(disk.afterCut(false), newFile) << "the new file is not on the disk at the end";
}

} // namespace
