// What each output type holds: WAV past 4 GiB becomes RF64; AIFF and AU
// past 4 GiB are refused, before writing when the length is known, else
// when the render gets there. A test bound (QV_TEST_SIZE_BOUND) stands for
// 4 GiB in the table; one test writes past the real one.
#include <sndfile.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/tests/render_support.h"

namespace fs = std::filesystem;

namespace {

int formatOf(const fs::path& path, sf_count_t* frames = nullptr)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return 0;
    sf_close(file);
    if (frames != nullptr)
        *frames = info.frames;
    return info.format;
}

// An AU stream whose header says its length is unknown, as a pipe's is.
std::string unknownLengthAu(const fs::path& dir, sf_count_t frames)
{
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    info.format = SF_FORMAT_AU | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((dir / "stream.au").c_str(), SFM_WRITE, &info);
    const std::vector<float> signal = testSignal(static_cast<size_t>(frames), 4);
    sf_writef_float(file, signal.data(), frames);
    sf_close(file);
    std::ifstream in(dir / "stream.au", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::memset(&bytes[8], 0xFF, 4);
    return bytes;
}

TEST_F(RenderTool, EachTypeHoldsWhatItCanAndNoMore)
{
    constexpr sf_count_t frames = 48000; // 192 kB of floats, past the bound
    writeWav(dir / "in.wav", 1, 48000, testSignal(frames, 9));
    writeWav(dir / "small.wav", 1, 48000, testSignal(1000, 9));
    writeFile(dir / "stream.bytes", unknownLengthAu(dir, frames));
    const std::string d = dir.string() + "/";
    const struct Case {
        std::string command; // for sh, in the folder; $R is the tool
        const char* output;
        int exitCode;
        int container; // of the output; 0: the old file kept
        const char* said;
    } cases[] = {
        {"$R in.wav out.wav", "out.wav", 0, SF_FORMAT_RF64, ""},
        {"$R small.wav out.wav", "out.wav", 0, SF_FORMAT_WAV, ""},
        {"$R -b 16 in.wav out.w64", "out.w64", 0, SF_FORMAT_W64, ""},
        {"$R in.wav out.aiff", "out.aiff", 1, 0, "out.aiff: AIFF holds at most 4 GiB of audio, and this one takes"},
        {"$R in.wav out.au", "out.au", 1, 0, "out.au: AU holds at most 4 GiB of audio"},
        {"cat stream.bytes | $R - out.aiff", "out.aiff", 1, 0, "out.aiff: AIFF holds at most 4 GiB of audio, and the input "
                                                         "goes on past that"},
        {"cat stream.bytes | $R - out.au", "out.au", 1, 0, "out.au: AU holds at most 4 GiB of audio, and the input goes on"},
        {"cat stream.bytes | $R - out.wav", "out.wav", 0, SF_FORMAT_WAVEX, ""}, // RF64 kept below 4 GiB is plain WAV
    };
    for (const Case& c : cases) {
        writeFile(dir / c.output, "the old file");
        const RunResult r = runProgram("/bin/sh",
                                       {"-c", "cd '" + dir.string() + "' && export QV_TEST_SIZE_BOUND=100000 && R='" +
                                                  tool + " -q --bundle " + bundle + "' && " + c.command},
                                       dir);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.command << ": " << r.err;
        if (c.container == 0) {
            std::ifstream in(dir / c.output);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file") << c.command;
        } else {
            sf_count_t written = 0;
            EXPECT_EQ(formatOf(dir / c.output, &written) & SF_FORMAT_TYPEMASK, c.container) << c.command;
            EXPECT_EQ(written, c.command.find("small") != std::string::npos ? 1000 : frames) << c.command;
        }
    }
}

// Streams past the real 4 GiB, 16-bit mono silence: an AU stream of unknown
// length into a WAV is RF64, every frame there; a WAV stream of unknown
// length, which libsndfile reads no further than 4 GiB, is an error, not a
// shorter file. Needs 10 GB free beside the test's folder.
TEST_F(RenderTool, StreamsPastFourGibAreWholeOrAnError)
{
    struct statvfs disk {};
    if (statvfs(dir.c_str(), &disk) != 0 || static_cast<double>(disk.f_bavail) * disk.f_frsize < 10e9)
        GTEST_SKIP() << "less than 10 GB free in " << dir;
    std::signal(SIGPIPE, SIG_IGN); // a tool that stops reading fails the test, not the test process
    constexpr int64_t frames = (int64_t{1} << 31) + (int64_t{1} << 20); // 4 GiB and 2 MiB
    // Their headers' sizes say "unknown".
    const std::vector<unsigned char> au = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0,   0,   0,   3,   0, 0, 0xBB, 0x80, 0, 0, 0, 1};
    const std::vector<unsigned char> wav = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W',  'A',  'V',  'E',
                                            'f', 'm', 't', ' ', 16,   0,    0,    0,    1,    0,    1,    0,
                                            0x80, 0xBB, 0, 0,   0,    0x77, 1,    0,    2,    0,    16,   0,
                                            'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const std::vector<unsigned char>* header;
        int exitCode;
        const char* said;
    } cases[] = {{&au, 0, ""}, {&wav, 1, "a WAV stream of unknown length past 4 GiB"}};
    for (const auto& c : cases) {
        writeFile(dir / "long.wav", "the old file");
        ChildSetup piped;
        piped.stdinPipe = true;
        RunningProgram run =
            startProgram(tool, {"-q", "--bundle", bundle, "-", (dir / "long.wav").string()}, dir, piped);
        bool fed = write(run.stdinFd, c.header->data(), c.header->size()) == static_cast<ssize_t>(c.header->size());
        const std::vector<char> silence(1 << 20);
        for (int64_t left = frames * 2; fed && left > 0; left -= static_cast<int64_t>(silence.size()))
            fed = write(run.stdinFd, silence.data(), silence.size()) == static_cast<ssize_t>(silence.size());
        const RunResult r = run.finish();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        sf_count_t written = 0;
        const int format = formatOf(dir / "long.wav", &written);
        if (c.exitCode == 0) {
            EXPECT_TRUE(fed);
            EXPECT_EQ(format & SF_FORMAT_TYPEMASK, SF_FORMAT_RF64);
            EXPECT_EQ(written, frames);
        } else {
            EXPECT_EQ(format, 0) << "the old file replaced";
        }
        fs::remove(dir / "long.wav");
    }
}

} // namespace
