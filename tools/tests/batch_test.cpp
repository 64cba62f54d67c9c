// Many inputs into one folder in one call (-o FOLDER IN...): each file as a
// single call would render it, and no file lost whatever fails.
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/tests/render_support.h"

namespace fs = std::filesystem;

namespace {

// The whole file as bytes. One that cannot be opened gives an empty string, which differs from the
// old file's text used below.
std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the batch first, then each input alone with the same cutoff and bit options, and compares
// the outputs byte for byte. Only the batch gets -j.
TEST_F(RenderTool, ABatchRendersEachFileAsASingleCallWould)
{
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "batch");
    fs::create_directories(dir / "single");
    // Channel count and rate change from file to file, so anything carried over from one input to
    // the next would show in the comparison.
    const struct {
        const char* name;
        int channels, rate;
    } inputs[] = {{"mono.wav", 1, 48000}, {"stereo.wav", 2, 44100}, {"six.wav", 6, 96000}, {"short.wav", 1, 8000}};
    std::vector<std::string> args = {"-q", "--cutoff", "300", "-b", "16", "-j", "3", "-o", (dir / "batch").string()};
    for (const auto& input : inputs) {
        // The signal's length counts samples over all channels: six.wav gets 54000 samples, which
        // is 9000 frames.
        writeWav(dir / "in" / input.name, input.channels, input.rate, testSignal(9000u * input.channels, 7));
        args.push_back((dir / "in" / input.name).string());
    }
    const RunResult batch = runTool(args, dir);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    for (const auto& input : inputs) {
        const RunResult single = runTool({"-q", "--cutoff", "300", "-b", "16", (dir / "in" / input.name).string(),
                                          (dir / "single" / input.name).string()},
                                         dir);
        ASSERT_EQ(single.exitCode, 0) << single.err;
        EXPECT_EQ(contents(dir / "batch" / input.name), contents(dir / "single" / input.name)) << input.name;
    }
    // --type names each output's extension.
    const RunResult flac =
        runTool({"-q", "--type", "flac", "-o", (dir / "batch").string(), (dir / "in" / "mono.wav").string()}, dir);
    EXPECT_EQ(flac.exitCode, 0) << flac.err;
    int channels = 0, rate = 0, format = 0;
    readWav(dir / "batch" / "mono.flac", channels, rate, &format);
    // The mask drops the sample encoding, so only the container is compared.
    EXPECT_EQ(format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
}

// A failure is named with its file; the others are written, and the failed
// one's old output stays. Inputs are never written.
TEST_F(RenderTool, ABatchFailureIsNamedAndTheOthersFinish)
{
    for (const char* folder : {"in", "other", "out"})
        fs::create_directories(dir / folder);
    // out/c.wav is real audio already lying in the output folder, for the case whose output would
    // be its own input.
    for (const char* name : {"in/a.wav", "in/b.wav", "other/a.wav", "out/c.wav"})
        writeWav(dir / name, 1, 48000, testSignal(4800, 3));
    writeFile(dir / "in" / "bad.wav", "no audio at all");
    const std::string d = dir.string() + "/";
    // One run of the tool for each case. Any input that fails makes the exit code 1 even when
    // others are written; a file listed twice is only a warning and exits 0.
    const struct Case {
        std::vector<std::string> inputs;
        int exitCode;
        std::vector<std::string> said;   // in stderr
        std::vector<std::string> written; // new in out/
    } cases[] = {
        {{d + "in/a.wav", d + "in/bad.wav", d + "in/b.wav"}, 1,
         {"qvfx-render: " + d + "in/bad.wav: not an audio file", "filtered 2 of 3 files", "; 1 failed"},
         {"a.wav", "b.wav"}},
        {{d + "in/a.wav", d + "in/a.wav"}, 0,
         {"warning: " + d + "in/a.wav is listed twice: rendered once, into " + d + "out/a.wav", "filtered 1 of 1 files"},
         {"a.wav"}},
        {{d + "in/a.wav", d + "other/a.wav"}, 1,
         {d + "other/a.wav: its output " + d + "out/a.wav is also that of " + d + "in/a.wav"}, {"a.wav"}},
        {{d + "in/b.wav", d + "out/c.wav"}, 1, {d + "out/c.wav: the output is the input file"}, {"b.wav"}},
        {{d + "in/c.wav"}, 1, {d + "in/c.wav: No such file or directory"}, {}},
    };
    for (const Case& c : cases) {
        // Reset before each case, so a file written by the case before cannot pass for a new one.
        // c.wav is left out because it is an input.
        for (const char* name : {"a.wav", "b.wav", "bad.wav"})
            writeFile(dir / "out" / name, "the old file");
        const std::string inputC = contents(dir / "out" / "c.wav");
        std::vector<std::string> args = {"-o", (dir / "out").string()};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const RunResult r = runTool(args, dir);
        // Names the second input, or the only one: 1 % 3 is 1, 1 % 1 is 0.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.inputs[1 % c.inputs.size()] << ": " << r.err;
        for (const std::string& said : c.said)
            EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
        for (const char* name : {"a.wav", "b.wav", "bad.wav"}) {
            // Checked both ways: a listed output must have changed, and an unlisted one must still
            // hold the old text, so a lost file fails too.
            const bool isNew = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            EXPECT_EQ(contents(dir / "out" / name) != "the old file", isNew) << name << ": " << r.err;
        }
        EXPECT_EQ(contents(dir / "out" / "c.wav"), inputC);
        // rfind from position 0 matches only at the start of the name: no entry beginning with
        // .qvfx- may remain after a run, failed or not.
        for (const auto& entry : fs::directory_iterator(dir / "out"))
            EXPECT_NE(entry.path().filename().string().rfind(".qvfx-", 0), 0u) << entry.path();
    }
}

// The disk fills up midway: the files written before are put in place, the
// rest keep their old outputs, and each is named.
TEST_F(RenderTool, AFolderThatFillsUpKeepsTheOldFilesItCouldNotReplace)
{
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    // The checks below count on the inputs being written in the order given, hence -j 1.
    std::vector<std::string> args = {"-j", "1", "-o", (dir / "out").string()};
    for (const char* name : {"1.wav", "2.wav", "3.wav", "4.wav"}) {
        writeWav(dir / "in" / name, 1, 48000, testSignal(48000, 5)); // 192 kB of floats each
        writeFile(dir / "out" / name, "the old file");
        args.push_back((dir / "in" / name).string());
    }
    // The limit is 434200 bytes, counted over all regular files the tool writes. Two outputs of
    // 192000 bytes of samples plus headers fit; the third finds about 50000 bytes left, gets a
    // short write and then ENOSPC, and the fourth finds no room.
    const RunResult r =
        startProgram(tool, args, dir, withFailingIo({{"QV_DISK_FULL_AFTER", std::to_string(2 * 192100 + 50000)}}))
            .finish();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const char* name : {"3.wav", "4.wav"}) {
        EXPECT_NE(r.err.find(name + std::string(": cannot write")), std::string::npos) << r.err;
        EXPECT_EQ(contents(dir / "out" / name), "the old file") << name;
    }
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("filtered 2 of 4 files"), std::string::npos) << r.err;
    // Reading back all 48000 samples shows that the files put in place are complete, not just
    // present.
    for (const char* name : {"1.wav", "2.wav"}) {
        int channels = 0, rate = 0;
        EXPECT_EQ(readWav(dir / "out" / name, channels, rate).size(), 48000u) << name;
    }
    // Exactly the four outputs: nothing partly written stays beside them, and no old file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator{}), 4);
}

} // namespace
