// qvfx-render, run as a user runs it: audio through the tool against the
// engine run directly, channels, automation, --info, --response, and every
// kind of bad input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/params.h"
#include "dsp/float_env.h"
#include "tools/tests/json_reader.h"
#include "host/module_loader.h"
#include "tools/render/output_format.h"
#include "tools/tests/render_support.h"
#include "tools/tests/run_program.h"
#include "shared/plugin_description.h"

namespace fs = std::filesystem;

namespace {

// A bundle that the tool can open but must refuse, because it does not offer the expected classes.
// BadInputGetsOneLineAndNoOutput uses it to reach that message.
const std::string otherBundle = QV_OTHER_BUNDLE;

// One automation point: the frame it falls on and the cutoff wanted there. A list of them must be
// in order of sample, equal samples allowed, because engineRender walks it once with a cursor that
// moves forward and takes the last entry of a block as the latest.
struct Point {
    int64_t sample;
    double hz;
};

// The engine driven as the plug-in drives it for qvfx-render: settled on the
// start cutoff, then each block's points applied the way a process call
// applies its queue (a point at offset 0 before the block, the last later
// point after it), mapped through the normalized form the tool sends.
std::vector<float> engineRender(const std::vector<float>& input, double rate, int block, double startHz,
                                const std::vector<Point>& points)
{
    const ParamDescriptor& cutoff = parameterInData[parameterCutoff];
    Engine engine;
    engineInit(engine);
    // The engine is set up in two rounds, first at 1000 Hz and then at the start cutoff, each
    // closed by a reset. The order matters: the second reset comes after the start cutoff is set,
    // so the first block already begins from it.
    engineSetParameter(engine, 0, 1000.0f);
    engineSetSampleRate(engine, static_cast<float>(rate));
    engineReset(engine);
    // current remembers the last cutoff sent, as the float the engine receives, so that apply can
    // tell a repeated value from a change.
    float current = static_cast<float>(paramConstrainPlain(cutoff, static_cast<float>(startHz)));
    engineSetParameter(engine, 0, current);
    engineSetSampleRate(engine, static_cast<float>(rate));
    engineReset(engine);
    // Takes the cutoff to its normalized form and back before using it. The trip can change the
    // last bits of the value, and the tool's points make the same trip, so a shortcut here would
    // make expectSameBits fail on renders that are right.
    auto apply = [&](double hz) {
        const double plain =
            paramConstrainPlain(cutoff, paramNormalizedToPlain(cutoff, paramPlainToNormalized(cutoff, hz)));
        // The comparison is between doubles: a point counts as a repeat when its mapped value is
        // exactly the float sent last. One that was rounded on its way to float is sent again.
        if (plain == static_cast<double>(current))
            return;
        current = static_cast<float>(plain);
        engineSetParameter(engine, 0, current);
    };

    std::vector<float> output(input.size());
    // Reference and tool must compute under the same floating-point mode, or the tails that decay
    // through the silent stretch could differ in their last bits. The former mode is kept in saved
    // and put back after the loop, so the rest of the test process is not affected.
    const FloatControl saved = enterFloatBlockMode(); // as in the process call
    size_t next = 0;
    // Each pass takes the points that lie before the end of its block, and next stays on the first
    // one not taken. With blocks of 256 and a point at 480, the pass from 256 to 512 takes it.
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block)) {
        // The last block is cut to what is left: 30011 frames in blocks of 512 make 58 full blocks
        // and one of 315.
        const size_t count = std::min(static_cast<size_t>(block), input.size() - start);
        std::vector<Point> inBlock;
        while (next < points.size() && points[next].sample < static_cast<int64_t>(start + count))
            inBlock.push_back(points[next++]);
        // Of the points on the block's first sample, the last one counts.
        const Point* atStart = nullptr;
        // The loop runs on past the first match, so of two points on frame 1280 the second stays
        // in atStart. The pointer goes into inBlock, which must not grow after this.
        for (const Point& p : inBlock)
            if (p.sample == static_cast<int64_t>(start))
                atStart = &p;
        if (atStart != nullptr)
            apply(atStart->hz);
        // Must stand between the two calls of apply: the point on the first frame shapes this
        // block, while a later one is heard from the next block on.
        engineProcess(engine, input.data() + start, output.data() + start, static_cast<int32_t>(count));
        // Points are in order, so back() is the latest; the test for a frame beyond start keeps a
        // point that was already applied from being applied twice. For points at 2000 and 2040 in
        // the block from 1792, the value of 2040 is set after the block and takes effect at 2048,
        // and the one at 2000 is dropped.
        if (!inBlock.empty() && inBlock.back().sample > static_cast<int64_t>(start))
            apply(inBlock.back().hz);
    }
    leaveFloatBlockMode(saved);
    return output;
}

// Bit patterns equal, with the first difference named.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    // Fatal on purpose, as the loop below uses the length of actual to index expected.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // memcmp looks at the representation: 0.0 and -0.0 count as different, and two NaNs with the
    // same bits as equal, both the reverse of what == says.
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) {
            // FAIL returns from this helper alone. The calling test goes on, so a test that
            // compares several channels reports the first difference of each.
            FAIL() << what << ": sample " << i << " is " << actual[i] << ", the engine gives " << expected[i];
            return;
        }
}

// Collects one channel by stepping a whole frame at a time: channel 1 of 2 is made of samples 1,
// 3, 5 and so on. channel counts from 0 and must be below channels.
std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int channel)
{
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += static_cast<size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

// Renders the same signal through the tool and through engineRender and compares the bits. The
// cases include both ends of the cutoff range, 20 and 20000 Hz, and block sizes from a single
// frame to 4096, so set-up, block handling and file output are covered together.
TEST_F(RenderTool, MonoFileEqualsTheEngineToTheBit)
{
    struct Case {
        double cutoff;
        int block;
        int rate;
    };
    for (const Case c : {Case{1000, 512, 48000}, Case{3000, 64, 44100}, Case{20, 1, 96000}, Case{20000, 4096, 48000}}) {
        const std::string label = std::to_string(c.cutoff) + " Hz, block " + std::to_string(c.block);
        // 30011 is no multiple of 64, 512 or 4096, so in three of the four cases the render ends
        // in a short block.
        const std::vector<float> input = testSignal(30011, 7);
        writeWav(dir / "in.wav", 1, c.rate, input);
        const RunResult r = runTool({"--bundle", bundle, "--cutoff", std::to_string(c.cutoff), "--block",
                                     std::to_string(c.block), (dir / "in.wav").string(), (dir / "out.wav").string()},
                                    dir);
        // A failed run must stop the test here, or the read below could pick up the out.wav of the
        // case before.
        ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        int channels = 0, rate = 0;
        const std::vector<float> output = readWav(dir / "out.wav", channels, rate);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, c.rate);
        expectSameBits(output, engineRender(input, c.rate, c.block, c.cutoff, {}), label);
    }
}

// Each output channel must equal an engine run on that channel alone. Filter state shared between
// the two, or samples taken from the wrong one, would change the bits, as the channels come from
// different seeds.
TEST_F(RenderTool, StereoChannelsAreFilteredIndependently)
{
    const std::vector<float> left = testSignal(20000, 1), right = testSignal(20000, 99);
    std::vector<float> interleaved;
    for (size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
        // For the first 5000 frames the right channel is silent while the left one is not, so
        // anything that leaks across shows up where zeros should be.
        interleaved.push_back(i < 5000 ? 0.0f : right[i]); // the right channel starts later
    }
    writeWav(dir / "in.wav", 2, 48000, interleaved);
    const RunResult r = runTool({"--bundle", bundle, "--cutoff", "700", (dir / "in.wav").string(),
                                 (dir / "out.wav").string()},
                                dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int channels = 0, rate = 0;
    const std::vector<float> output = readWav(dir / "out.wav", channels, rate);
    ASSERT_EQ(channels, 2);
    // No --block was given, so the 512 passed here has to be the tool's default. A change of that
    // default must be made here too, as in the other tests that pass 512.
    expectSameBits(channelOf(output, 2, 0), engineRender(channelOf(interleaved, 2, 0), 48000, 512, 700, {}), "left");
    expectSameBits(channelOf(output, 2, 1), engineRender(channelOf(interleaved, 2, 1), 48000, 512, 700, {}), "right");
}

// Five channels, more than some machines have cores, with cutoff points on and
// around the edges of the chunks the tool hands between its threads: every
// channel still equals one instance driven block by block on one thread.
TEST_F(RenderTool, ManyChannelsOnThreadsGiveTheBitsOfOneThread)
{
    constexpr int channels = 5, block = 100;
    // 65 blocks of 100 frames. If the tool's chunk size changes, this must follow: the test would
    // still pass, but its points would no longer sit on the edges they are meant to probe.
    constexpr int64_t chunk = 6500; // the tool's chunk at this block size and channel count
    // In frames the points are 0, 6499, 6500, 12950, 13050, 19500 and 26001: the last frame of a
    // chunk, the first of the next, half a block to each side of an edge, one on an edge and one
    // just past it. A change lost or applied twice at a hand-over alters the bits that follow.
    const std::vector<Point> points = {{0, 900},           {chunk - 1, 5000},     {chunk, 300},
                                       {2 * chunk - 50, 12000}, {2 * chunk + 50, 80}, {3 * chunk, 2000},
                                       {4 * chunk + 1, 700}};
    std::string automation;
    // The file states times in seconds, and std::to_string keeps six decimals. Rounding to a
    // microsecond moves a point by at most 0.024 of a frame at 48 kHz, far too little to reach a
    // neighbouring frame.
    for (const Point& p : points)
        automation += std::to_string(static_cast<double>(p.sample) / 48000.0) + " " + std::to_string(p.hz) + "\n";
    writeFile(dir / "cutoff.txt", automation);
    std::vector<std::vector<float>> inputs;
    std::vector<float> interleaved;
    // A seed of its own for each channel, 40 to 44, makes swapped channels visible.
    for (int c = 0; c < channels; ++c)
        inputs.push_back(testSignal(31000, 40 + static_cast<uint32_t>(c)));
    // Frame by frame on the outside and channel by channel within gives the interleaved order that
    // writeWav expects.
    for (size_t i = 0; i < inputs[0].size(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back(inputs[static_cast<size_t>(c)][i]);
    writeWav(dir / "in.wav", channels, 48000, interleaved);
    const RunResult r = runTool({"--bundle", bundle, "--block", std::to_string(block), "--automate",
                                 (dir / "cutoff.txt").string(), (dir / "in.wav").string(), (dir / "out.wav").string()},
                                dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int outChannels = 0, rate = 0;
    const std::vector<float> output = readWav(dir / "out.wav", outChannels, rate);
    ASSERT_EQ(outChannels, channels);
    // The start cutoff of 900 repeats the point at frame 0, so that the reference is settled there
    // before its first block, as the tool is when its automation begins at time 0.
    for (int c = 0; c < channels; ++c)
        expectSameBits(channelOf(output, channels, c), engineRender(inputs[static_cast<size_t>(c)], 48000, block, 900, points),
                       "channel " + std::to_string(c));
}

// Compares a render under automation with engineRender, then moves one point to show that the
// comparison would notice. The automation file also holds a comment line, an empty line and a
// comment behind a point, which the reader has to pass over without losing its place.
TEST_F(RenderTool, AutomationPointsLandOnTheirBlocks)
{
    // Block 256 at 48 kHz. 480 lies inside block 1 (applied after it), 1280 on
    // the start of block 5 twice (the later one applied before it), 2000 and
    // 2040 both inside block 7 (the later one wins after it), 9000 inside block
    // 35. A point past the end changes nothing.
    const std::vector<Point> points = {{0, 500},      {480, 4000}, {1280, 200}, {1280, 7000},
                                       {2000, 12000}, {2040, 60},  {9000, 2500}};
    std::string automation = "# time cutoff\n\n";
    for (const Point& p : points)
        automation += std::to_string(static_cast<double>(p.sample) / 48000.0) + " " + std::to_string(p.hz) + "\n";
    // The input lasts 12000 / 48000 = 0.25 s, so this point is never reached. It must neither fail
    // the render nor alter a sample.
    automation += "100.0 9000   # long after the file\n";
    writeFile(dir / "cutoff.txt", automation);
    const std::vector<float> input = testSignal(12000, 3);
    writeWav(dir / "in.wav", 1, 48000, input);
    const RunResult r = runTool({"--bundle", bundle, "--block", "256", "--automate", (dir / "cutoff.txt").string(),
                                 (dir / "in.wav").string(), (dir / "out.wav").string()},
                                dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int channels = 0, rate = 0;
    const std::vector<float> output = readWav(dir / "out.wav", channels, rate);
    expectSameBits(output, engineRender(input, 48000, 256, 500, points), "automation");
    // Applied one block early, the same points sound different: the test sees the offsets.
    std::vector<Point> early = points;
    // At 256 the point is on the first frame of block 1, so 4000 Hz is applied before frames 256
    // to 511 instead of after them.
    early[1].sample = 256;
    EXPECT_NE(output, engineRender(input, 48000, 256, 500, early));
}

// What each kind of output path gets. Files are replaced whole, links are
// followed, pipes and devices are written straight through; nothing that is
// not a file the tool made is ever replaced or removed.
TEST_F(RenderTool, EveryKindOfOutputPathIsWrittenThroughOrRefusedUntouched)
{
    // What lstat finds at a path. A link counts as a link here, whatever it leads to, which lets
    // the test tell a link that was followed from one that was replaced by a file.
    enum class Node { regular, link, fifo, folder, socket, device, missing };
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> make; // sets the scene, gives the output path
        int status;
        std::string message;   // in stderr
        Node given;            // what the named path is afterwards
        std::string written;   // where the audio must be found ("": nowhere); a fifo is read as it is written
    };
    // Reports the kind of the path itself. Whatever is not one of the kinds named below falls
    // through to regular, so a new kind of case needs its own branch here.
    auto node = [](const fs::path& path) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return Node::missing;
        if (S_ISLNK(info.st_mode))
            return Node::link;
        if (S_ISFIFO(info.st_mode))
            return Node::fifo;
        if (S_ISDIR(info.st_mode))
            return Node::folder;
        if (S_ISSOCK(info.st_mode))
            return Node::socket;
        if (S_ISCHR(info.st_mode))
            return Node::device;
        return Node::regular;
    };
    // Every make runs in a folder that was just emptied and then given in.wav. It builds what its
    // case needs and returns the path to hand to the tool; the remaining fields say how the run
    // must end and what the path must be afterwards.
    std::vector<Case> cases = {
        {"a new file", [](const fs::path& d) { return (d / "new.wav").string(); }, 0, "", Node::regular, "new.wav"},
        {"an existing file, replaced with its mode kept",
         [](const fs::path& d) {
             writeFile(d / "old.wav", "old");
             // Mode 0640 is not what a new file gets under the usual umask of 022, which would be
             // 0644. An output that does not take over the old file's mode is therefore noticed.
             fs::permissions(d / "old.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             return (d / "old.wav").string();
         },
         0, "", Node::regular, "old.wav"},
        {"a link to a file: the file is written",
         [](const fs::path& d) {
             fs::create_directory(d / "elsewhere");
             writeFile(d / "elsewhere" / "target.wav", "old");
             // A relative target is looked up from the folder of the link, not from the working
             // folder of the tool. The tool has to resolve it the same way to reach
             // elsewhere/target.wav.
             fs::create_symlink("elsewhere/target.wav", d / "link.wav");
             return (d / "link.wav").string();
         },
         0, "", Node::link, "elsewhere/target.wav"},
        {"a dangling link: its target is created",
         [](const fs::path& d) {
             // made.wav does not exist yet. The link must stay a link, and the new file must
             // appear under the name it points to.
             fs::create_symlink("made.wav", d / "dangling.wav");
             return (d / "dangling.wav").string();
         },
         0, "", Node::link, "made.wav"},
        {"a named pipe: written straight through, au",
         [](const fs::path& d) {
             // The name has no extension to pick a type from, and the result is expected to be au,
             // which can be written without going back to the header.
             mkfifo((d / "pipe").c_str(), 0600);
             return (d / "pipe").string();
         },
         0, "", Node::fifo, "pipe"},
        {"a named pipe named .wav: refused, as WAV cannot stream",
         [](const fs::path& d) {
             // Here the name asks for WAV, whose header holds lengths that are filled in at the
             // end, and a pipe cannot seek back to it. The tool must refuse before it opens the
             // pipe, since no reader is started for this case.
             mkfifo((d / "pipe.wav").c_str(), 0600);
             return (d / "pipe.wav").string();
         },
         1, "cannot be written to one", Node::fifo, ""},
        {"the input through a link: refused",
         [](const fs::path& d) {
             // The paths differ as text but lead to one file, so comparing names would not be
             // enough to protect the input.
             fs::create_symlink("in.wav", d / "alias.wav");
             return (d / "alias.wav").string();
         },
         1, "the output is the input file; write to another file", Node::link, ""},
        {"a folder: refused", [](const fs::path& d) {
             fs::create_directory(d / "folder.wav");
             return (d / "folder.wav").string();
         },
         1, "is a folder", Node::folder, ""},
        {"a socket: refused",
         [](const fs::path& d) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (d / "socket").string();
             // sun_path is a short fixed array. Copying one byte less than its size leaves the
             // last byte at the zero it was initialised with, so the path stays terminated.
             std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             // Closing the descriptor does not remove the socket's name from the folder, and that
             // name is what the tool then meets.
             close(fd);
             return path;
         },
         1, "is a socket", Node::socket, ""},
        {"a missing folder: refused, by name", [](const fs::path& d) { return (d / "nowhere" / "out.wav").string(); },
         1, "nowhere does not exist", Node::missing, ""},
    };
    if (geteuid() == 0) // a device node of our own, like /dev/null, where mknod is allowed
        cases.push_back({"a character device: written straight through",
                         [](const fs::path& d) {
                             EXPECT_EQ(mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                             return (d / "null").string();
                         },
                         0, "", Node::device, ""});

    const std::vector<float> input = testSignal(6000, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding the folder for every case keeps an output of one case from being taken for
        // that of the next, and gives the search for left-over files a known start.
        fs::remove_all(dir);
        fs::create_directory(dir);
        writeWav(dir / "in.wav", 1, 48000, input);
        // The bytes are kept to compare after the run. The case whose output is a link to in.wav
        // depends on this check the most.
        const std::string inBytes = readFile(dir / "in.wav");
        const std::string output = c.make(dir);
        std::string piped;
        std::thread reader;
        // Opening a pipe to write waits until someone opens it to read, so the reader must be
        // running before the tool starts. For the pipe that is refused nobody writes, and a reader
        // would wait for ever in join.
        if (node(output) == Node::fifo && c.status == 0)
            reader = std::thread([&] { piped = readFile(output); });
        const RunResult r = runTool({"--bundle", bundle, "--cutoff", "300", (dir / "in.wav").string(), output}, dir);
        // piped is filled by the reader thread, so it may be used after the join and not before.
        if (reader.joinable())
            reader.join();
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        // An empty message is found at position 0 of any text, so the cases that succeed pass this
        // check as they are.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(node(output), c.given);
        EXPECT_EQ(readFile(dir / "in.wav"), inBytes) << "the input was touched";
        // The walk goes into sub-folders as well, because a temporary file belongs beside its
        // target, which for the link case lies in elsewhere.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
        if (c.written.empty())
            continue;
        fs::path written = dir / c.written;
        if (c.given == Node::fifo) {
            // readWav opens a path, so the bytes taken from the pipe are put into a file first.
            written = dir / "piped.au";
            writeFile(written, piped);
        }
        int channels = 0, rate = 0, format = 0;
        expectSameBits(readWav(written, channels, rate, &format), engineRender(input, 48000, 512, 300, {}), c.name);
        // The mask keeps the container and drops the sample format, which is not the subject here.
        EXPECT_EQ(format & SF_FORMAT_TYPEMASK, c.given == Node::fifo ? SF_FORMAT_AU : SF_FORMAT_WAV);
        // The case is picked by words in its name, so those words have to stay if the name is
        // edited.
        if (std::string(c.name).find("mode kept") != std::string::npos) {
            EXPECT_EQ(fs::status(written).permissions() & fs::perms::mask,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}

// "-" is standard input and output, through real pipes.
TEST_F(RenderTool, StandardInputAndOutputAreDashes)
{
    const std::vector<float> input = testSignal(9000, 4);
    writeWav(dir / "in.wav", 1, 44100, input);
    const std::string in = (dir / "in.wav").string();
    // One reference serves every case that keeps the samples as float. They all read the same
    // input at the same cutoff, and how it arrives must not matter.
    const std::vector<float> expected = engineRender(input, 44100, 512, 800, {});
    // command is the tail of a shell line, after the tool and the shared options. Its relative
    // names are resolved in the test folder, because the line starts with a cd into it.
    struct Case {
        const char* name;
        std::string command;
        std::string output;
        int container;
    };
    const Case cases[] = {
        {"to standard output: au", "'" + in + "' - | cat > piped.au", "piped.au", SF_FORMAT_AU},
        {"to standard output, --type flac", "--type=flac '" + in + "' - | cat > piped.flac", "piped.flac", SF_FORMAT_FLAC},
        {"--type in capitals, as an extension may be", "--type FLAC '" + in + "' - | cat > caps.flac", "caps.flac", SF_FORMAT_FLAC},
        {"from a pipe", "- out.wav", "out.wav", SF_FORMAT_WAV},
        {"from a pipe into flac", "- out.flac", "out.flac", SF_FORMAT_FLAC},
        {"a file named -, as ./-", "-- ./- dash.wav", "dash.wav", SF_FORMAT_WAV},
    };
    // A file whose name really is a dash. Written as ./- it must be opened as a file, even while a
    // pipe with the same audio waits on standard input.
    fs::copy_file(in, dir / "-");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input always arrives through a pipe too, for the cases that read it.
        const RunResult run = runProgram("/bin/sh", {"-c", "cd '" + dir.string() + "' && cat '" + in + "' | '" + tool +
                                                               "' --bundle '" + bundle + "' --cutoff 800 " + c.command},
                                         dir);
        // The shell returns the status of the last command of a pipe. For the cases that end in
        // cat, that is the status of cat, so there the comparison of the output file is what tells
        // whether the tool did its work.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        int channels = 0, rate = 0, format = 0;
        const std::vector<float> output = readWav(dir / c.output, channels, rate, &format);
        EXPECT_EQ(format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ(rate, 44100);
        // FLAC stores integers, so the float reference cannot match to the bit. A render of the
        // same input into a .flac file is the reference instead, which also shows that stream and
        // file are rounded alike.
        if (c.container == SF_FORMAT_FLAC) { // 24 bits: as a file render to FLAC gives them
            ASSERT_EQ(runTool({"--bundle", bundle, "--cutoff", "800", in, (dir / "file.flac").string()}, dir).exitCode, 0);
            expectSameBits(output, readWav(dir / "file.flac", channels, rate), c.name);
        } else {
            expectSameBits(output, expected, c.name);
        }
    }
}

// The output's sample format: the input's where the type holds it, else the nearest.
TEST(OutputFormat, TheInputsSampleFormatIsKeptOrTheNearestTaken)
{
    struct Case {
        const char* type;
        int input, expected;
    };
    // The rows show the order of preference. WAV holds 8 bits unsigned and FLAC signed, so each
    // takes the other's 8-bit input in its own form; float, double and 32-bit integers all become
    // 24 bits in FLAC, the most it takes here. A lossy input going into WAV becomes 16 bits, while
    // ALAC keeps its 24 bits in WAV and stays ALAC in CAF.
    const Case cases[] = {
        {"wav", SF_FORMAT_FLOAT, SF_FORMAT_FLOAT},        {"wav", SF_FORMAT_PCM_24, SF_FORMAT_PCM_24},
        {"wav", SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8},      {"flac", SF_FORMAT_PCM_U8, SF_FORMAT_PCM_S8},
        {"flac", SF_FORMAT_PCM_16, SF_FORMAT_PCM_16},     {"flac", SF_FORMAT_FLOAT, SF_FORMAT_PCM_24},
        {"flac", SF_FORMAT_DOUBLE, SF_FORMAT_PCM_24},     {"flac", SF_FORMAT_PCM_32, SF_FORMAT_PCM_24},
        {"ogg", SF_FORMAT_FLOAT, SF_FORMAT_VORBIS},       {"ogg", SF_FORMAT_PCM_16, SF_FORMAT_VORBIS},
        {"ogg", SF_FORMAT_OPUS, SF_FORMAT_OPUS},          {"au", SF_FORMAT_DOUBLE, SF_FORMAT_DOUBLE},
        {"wav", SF_FORMAT_VORBIS, SF_FORMAT_PCM_16},      {"wav", SF_FORMAT_ALAC_24, SF_FORMAT_PCM_24},
        {"caf", SF_FORMAT_ALAC_24, SF_FORMAT_ALAC_24},    {"rf64", SF_FORMAT_PCM_32, SF_FORMAT_PCM_32},
    };
    for (const Case& c : cases) {
        const int container = containerNamed(c.type);
        // 0 means the name is unknown. It would make the next call meaningless, hence the fatal
        // check.
        ASSERT_NE(container, 0) << c.type;
        EXPECT_EQ(nearestSubtype(container, c.input, 2, 48000), c.expected) << c.type << " from 0x" << std::hex << c.input;
    }
    // Whether libsndfile can write MP3 depends on how it was built, so the row is checked where
    // the container is known and passed over elsewhere.
    if (containerNamed("mp3") != 0) {
        EXPECT_EQ(nearestSubtype(SF_FORMAT_MPEG, SF_FORMAT_FLOAT, 2, 48000), SF_FORMAT_MPEG_LAYER_III);
    }
    EXPECT_EQ(containerNamed("xyz"), 0);
    // The extension is looked for in the last part of the path and comes back in small letters.
    // The dot of the folder a.b does not count, and neither does one that starts a name, as in
    // .hidden.
    EXPECT_EQ(extensionOf("/a.b/c.FLAC"), "flac");
    EXPECT_EQ(extensionOf("/a.b/c"), "");
    EXPECT_EQ(extensionOf(".hidden"), "");
}

// The extension picks the type; without one the input's is kept, and one the
// tool does not write is a usage error.
TEST_F(RenderTool, TheOutputsTypeFollowsItsExtension)
{
    const std::vector<float> input = testSignal(5000, 8);
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 48000;
    // writeWav makes float WAV files, so this 16-bit FLAC is written directly. With a type and a
    // sample format unlike the tool's other defaults, it shows which of the two the output takes
    // over.
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* flac = sf_open((dir / "in.flac").c_str(), SFM_WRITE, &info);
    ASSERT_NE(flac, nullptr);
    sf_writef_float(flac, input.data(), static_cast<sf_count_t>(input.size()));
    sf_close(flac);
    struct Case {
        const char* output;
        int format;
    };
    // WAV and AIFF change the container and keep the 16 bits, Ogg has to change the codec, and the
    // name without an extension keeps the input's FLAC. The capitals in out.AIFF must make no
    // difference.
    for (const Case& c : {Case{"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, Case{"out.AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                          Case{"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}, Case{"out", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}) {
        const RunResult r = runTool({"--bundle", bundle, (dir / "in.flac").string(), (dir / c.output).string()}, dir);
        ASSERT_EQ(r.exitCode, 0) << c.output << ": " << r.err;
        int channels = 0, rate = 0, format = 0;
        // Compares the number of frames, not the samples, as Vorbis does not give back the exact
        // values.
        EXPECT_EQ(readWav(dir / c.output, channels, rate, &format).size(), input.size()) << c.output;
        EXPECT_EQ(format, c.format) << c.output;
    }
    for (const char* unknown : {"out.m4a", "out.opus", "out.xyz"}) {
        const RunResult r = runTool({"--bundle", bundle, (dir / "in.flac").string(), (dir / unknown).string()}, dir);
        // Status 2 marks a wrong command line. The file must not exist afterwards, so the type has
        // to be checked before anything is created.
        EXPECT_EQ(r.exitCode, 2) << unknown;
        EXPECT_NE(r.err.find("writes no ."), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / unknown)) << unknown;
    }
}

// What the tool cannot do as asked, it says on stderr; the render completes.
TEST_F(RenderTool, WhatARenderCannotDoAsAskedIsSaid)
{
    std::vector<float> loud(4000);
    // 200 samples at -1, then 200 at 1, and so on. A high-pass output has decayed towards zero by
    // the end of such a stretch, and the next jump of 2 passes nearly whole, so the result rises
    // above 1: too much for 16 bits, but no trouble for a float file.
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 200) % 2 != 0 ? 1.0f : -1.0f; // a full-scale square: each edge overshoots
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 16000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir / "loud16.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, loud.data(), static_cast<sf_count_t>(loud.size()));
    sf_close(file);
    writeWav(dir / "loudf.wav", 1, 16000, loud);
    const std::string whole = readFile(dir / "loudf.wav");
    // The first half of the bytes keeps the header, and with it the length of the whole file, so
    // the audio ends before the header says it does.
    writeFile(dir / "cut.wav", whole.substr(0, whole.size() / 2));
    writeFile(dir / "late.txt", "0 500\n0.1 800\n# the file lasts 0.25 s\n9 900\n10 1000\n");
    writeFile(dir / "all-late.txt", "9 900\n10 1000\n");
    const std::string d = dir.string() + "/";
    struct Case {
        std::vector<std::string> args;
        std::string said;    // in stderr ("": no warning at all)
        std::string notSaid; // never in stderr
    };
    // The two loud files hold the same square and differ in sample format alone: the 16-bit one
    // must be reported as clipped and the float one must stay silent. The Nyquist frequency of
    // these files is 8000 Hz, so a cutoff of 9000 draws a warning but is still rendered.
    const Case cases[] = {
        {{d + "cut.wav", d + "o1.wav"}, "cut.wav is shorter than its header says (a truncated file?): ", ""},
        {{d + "loud16.wav", d + "o2.wav"}, " samples clipped in " + d + "o2.wav, the peak 1.", ""},
        {{d + "loudf.wav", d + "o3.wav"}, "", "clipped"},
        {{"--cutoff", "9000", d + "loudf.wav", d + "o4.wav"}, "a cutoff of 9000 Hz is at or above the Nyquist frequency", ""},
        {{"--automate", d + "late.txt", d + "loudf.wav", d + "o5.wav"}, "late.txt: line 4 lies past the end", ""},
        {{"--automate", d + "all-late.txt", d + "loudf.wav", d + "o6.wav"},
         "all-late.txt: line 1 lies past the end of " + d + "loudf.wav (0.25 s), as every point does: the whole "
         "render keeps its cutoff, 900 Hz, from the start", "change nothing"},
        {{"--cutoff", "20000", "--rate", "8000", "--response", d + "r.svg"}, "the -3 dB point lies outside the band", "nan"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--bundle", bundle};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runTool(args, dir);
        EXPECT_EQ(r.exitCode, 0) << c.args.back() << ": " << r.err;
        // With nothing expected, the word warning must be absent altogether. The summary line may
        // still be there, so the text as a whole is not compared with an empty one.
        if (c.said.empty()) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        } else {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            // rfind with position 0 can match at the very start alone, so this reads as "begins
            // with". The same form is used throughout these tests.
            EXPECT_EQ(r.err.rfind("qvfx-render: warning: ", 0), 0u) << r.err;
        }
        if (!c.notSaid.empty()) {
            EXPECT_EQ(r.err.find(c.notSaid), std::string::npos) << r.err;
        }
    }
}

// The README's usage summary is --help's usage, line by line.
TEST_F(RenderTool, TheReadmeShowsTheHelpUsage)
{
    const RunResult help = runTool({"--help"}, dir);
    ASSERT_EQ(help.exitCode, 0);
    std::vector<std::string> usage;
    // The usage ends at the first empty line of the help, and the rest of the text is left to the
    // test of the manual page.
    std::istringstream helpLines(help.out.substr(0, help.out.find("\n\n")));
    // Cuts away whatever stands before the tool's name, be it a leading word or padding. Every
    // usage line must contain the name: without it find returns npos, and substr throws.
    for (std::string line; std::getline(helpLines, line);)
        usage.push_back(line.substr(line.find("qvfx-render")));
    std::vector<std::string> shown;
    std::istringstream readme(readFile(QV_README));
    // Takes the first unbroken run of indented lines that begin with the tool's name and stops at
    // the line after it, so other examples further down the README are not collected. The four
    // characters cut off are the indent of a code block.
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("    qvfx-render [", 0) == 0 || line.rfind("    qvfx-render --help", 0) == 0)
            shown.push_back(line.substr(4));
        else if (!shown.empty())
            break;
    }
    EXPECT_EQ(shown, usage);
}

// The manual page says what --help says, option by option and note by note.
TEST_F(RenderTool, TheManualPageHoldsTheHelpText)
{
    const RunResult help = runTool({"--help"}, dir);
    ASSERT_EQ(help.exitCode, 0);
    // An empty text would mean that the file was not found, and every search below would then fail
    // with a misleading message.
    std::string page = readFile(QV_RENDER_MANUAL);
    ASSERT_FALSE(page.empty());
    // As text: escapes undone, every run of white space one space.
    auto flatten = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            // Both escapes take two characters of the page: \\- becomes a plain hyphen and \\&
            // becomes nothing. The increment inside the condition steps over the backslash, and
            // the one of the loop over the character behind it.
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '&')) {
                if (text[++i] == '-')
                    out += '-';
                continue;
            }
            // A line break counts as white space, so a sentence wrapped at other places in the
            // page than in the help still compares equal. White space at the very start is
            // dropped, and a run such as a break and three spaces becomes one space.
            const bool space = std::isspace(static_cast<unsigned char>(text[i])) != 0;
            if (!space)
                out += text[i];
            else if (!out.empty() && out.back() != ' ')
                out += ' ';
        }
        return out;
    };
    std::string roffText;
    std::istringstream lines(page);
    // A bold line gives its text without the macro, any other line that begins with a dot gives
    // nothing, and the rest is kept. For an empty line, line[0] is the terminating zero, which a
    // std::string allows to be read.
    for (std::string line; std::getline(lines, line);)
        roffText += (line.rfind(".B ", 0) == 0 ? line.substr(3) : line[0] == '.' ? "" : line) + "\n";
    const std::string manual = flatten(roffText);
    // Each paragraph of the help after the usage lines, with its layout undone.
    const std::string text = help.out.substr(help.out.find("\n\n") + 2);
    std::istringstream paragraphs(text);
    std::string paragraph, line;
    int found = 0;
    // Looks up the paragraph gathered so far and empties it for the next. Calling it with nothing
    // gathered has no effect, so it can be called at every possible border without counting a
    // paragraph twice.
    auto check = [&] {
        if (paragraph.empty())
            return;
        EXPECT_NE(manual.find(flatten(paragraph)), std::string::npos) << flatten(paragraph);
        ++found;
        paragraph.clear();
    };
    while (std::getline(paragraphs, line)) {
        // Two things end a paragraph: an empty line, and the start of the next option, as options
        // follow one another without a gap.
        if (line.empty() || line.rfind("  -", 0) == 0)
            check();
        if (line.rfind("  -", 0) == 0) { // an option: its flags, then its text
            // The flags end at the first double space after the indent of two. In a line such as "
            // -q  text" the gap is at 4, so the flags are the two characters from 2, and "  text"
            // starts the next paragraph. Without a gap the text begins on the following line.
            const size_t gap = line.find("  ", 2);
            paragraph = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
            check();
            paragraph = gap == std::string::npos ? "" : line.substr(gap);
        } else {
            paragraph += " " + line;
        }
    }
    // The last paragraph has no border behind it and would go unchecked without this call.
    check();
    // Keeps the test from passing on nothing: if the layout of the help changed so that hardly any
    // paragraph was recognised, the searches above would have little left to fail on.
    EXPECT_GT(found, 20);
    EXPECT_NE(page.find("qvfx-render " QV_VERSION), std::string::npos);
}

// The version call has two forms. With a plug-in it prints two lines, the tool's version and then
// the module's name, version and path; without one it still succeeds and prints its own line,
// leaving the remark about the plug-in to stderr.
TEST_F(RenderTool, VersionNamesTheToolAndTheModule)
{
    for (const char* flag : {"--version", "-V"}) {
        const RunResult r = runTool({"--bundle", bundle, flag}, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "qvfx-render " QV_VERSION "\nQuorvandel 1st-order highpass example " +
                             std::string(vst3ClassVersion) + " (" + bundle + ")\n");
    }
    // Without a plug-in to load, the tool's own version and a note.
    const RunResult alone = runTool({"--bundle", (dir / "missing.vst3").string(), "--version"}, dir);
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    // Standard output holds the version line and no more, so a script that reads it does not meet
    // the note.
    EXPECT_EQ(alone.out, "qvfx-render " QV_VERSION "\n");
    EXPECT_EQ(alone.err.rfind("qvfx-render: note: no plug-in found", 0), 0u) << alone.err;
    // A call without arguments is a usage error: the help goes to stderr with status 2, and
    // nothing may be created.
    const RunResult none = runTool({}, dir);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err.rfind("usage: qvfx-render", 0), 0u) << none.err;
    EXPECT_TRUE(leftovers().empty()) << "a call without arguments wrote something";
}

// Asks the same plug-in in two ways, through the JSON the tool prints and through the module
// loaded into this process, and compares them field by field. The moduleinfo.json of the bundle is
// then held against the same JSON, so the three descriptions cannot drift apart unnoticed.
TEST_F(RenderTool, InfoIsJsonThatMatchesTheFactoryAndTheBundlesModuleInfo)
{
    const RunResult r = runTool({"--bundle", bundle, "--info"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json info;
    std::string error;
    ASSERT_TRUE(parseJson(r.out, info, error)) << error << "\n" << r.out;

    // factory comes out of this object, so module has to stay alive while factory is in use, which
    // here is to the end of the test.
    LoadedModule module;
    ASSERT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
    IPluginFactory3* factory = module.factory();
    PFactoryInfo factoryInfo{};
    // The interface is a C structure of function pointers, nested by inheritance: the methods of
    // the base factory are reached through factory2.factory, and the object is passed as the first
    // argument.
    ASSERT_EQ(factory->lpVtbl->factory2.factory.getFactoryInfo(factory, &factoryInfo), kResultOk);
    EXPECT_EQ(info["Name"].text, "qvfx_hipass");
    EXPECT_EQ(info["Version"].text, vst3ClassVersion);
    EXPECT_EQ(info["Factory Info"]["Vendor"].text, factoryInfo.vendor);
    EXPECT_EQ(info["Factory Info"]["URL"].text, factoryInfo.url);
    EXPECT_EQ(info["Factory Info"]["E-Mail"].text, factoryInfo.email);
    EXPECT_TRUE(info["Factory Info"]["Flags"]["Unicode"].boolean);
    EXPECT_FALSE(info["Factory Info"]["Flags"]["Classes Discardable"].boolean);
    EXPECT_FALSE(info["Factory Info"]["Flags"]["Component Non Discardable"].boolean);

    const Json& classes = info["Classes"];
    // Fatal, because the loop below indexes two classes by number.
    ASSERT_EQ(classes.items.size(), static_cast<size_t>(factory->lpVtbl->factory2.factory.countClasses(factory)));
    // Hosts find a VST 3 class by its id, and saved projects refer to it. The ids are therefore
    // written out here and not taken from the shared headers: a changed id has to fail this test.
    const char* cids[] = {"5C94DE6C3D3A4BF68201F01CE6474478", "4836F8E156DA4D33B3254F41BC310909"};
    for (int32_t i = 0; i < 2; ++i) {
        // Both structures are read for the same index, as some fields exist in two forms. The JSON
        // must agree with PClassInfo2 for the plain texts and with PClassInfoW for the SDK
        // version.
        PClassInfo2 c{};
        ASSERT_EQ(factory->lpVtbl->factory2.getClassInfo2(factory, i, &c), kResultOk);
        PClassInfoW w{};
        ASSERT_EQ(factory->lpVtbl->getClassInfoUnicode(factory, i, &w), kResultOk);
        const Json& j = classes.items[static_cast<size_t>(i)];
        EXPECT_EQ(j["CID"].text, cids[i]);
        EXPECT_EQ(j["Category"].text, c.category);
        EXPECT_EQ(j["Name"].text, c.name);
        EXPECT_EQ(j["Vendor"].text, "Velmoran"); // an empty class vendor is the factory's
        EXPECT_EQ(j["Version"].text, c.version);
        // What a host reads through IPluginFactory3: the unicode text, not PClassInfo2's.
        EXPECT_EQ(j["SDKVersion"].text, "VST 3.7.12");
        // Widens the JSON text one character at a time so it can be compared with UTF-16. That
        // holds for plain ASCII, which a version text like this one is.
        EXPECT_EQ(std::u16string(j["SDKVersion"].text.begin(), j["SDKVersion"].text.end()),
                  std::u16string(w.sdkVersion));
        EXPECT_EQ(j["Class Flags"].number, c.classFlags);
        EXPECT_EQ(j["Cardinality"].number, c.cardinality);
        EXPECT_EQ(j["Snapshots"].kind, Json::Array);
        EXPECT_TRUE(j["Snapshots"].items.empty());
    }
    // The processor's categories must come out as separate items, not as one joined text, and the
    // second class must leave the key out instead of giving an empty list.
    ASSERT_EQ(classes.items[0]["Sub Categories"].items.size(), 2u);
    EXPECT_EQ(classes.items[0]["Sub Categories"].items[0].text, "Fx");
    EXPECT_EQ(classes.items[0]["Sub Categories"].items[1].text, "Filter");
    EXPECT_FALSE(classes.items[1].has("Sub Categories"));

    const Json& parameters = info["Parameters"];
    ASSERT_EQ(parameters.items.size(), 1u);
    const Json& cutoff = parameters.items[0];
    // Hosts store automation and project data under the parameter's id, so the number is fixed
    // here for the same reason as the class ids.
    EXPECT_EQ(cutoff["ID"].number, 1784049613.0);
    EXPECT_EQ(cutoff["Title"].text, "Cutoff");
    EXPECT_EQ(cutoff["Units"].text, "Hz");
    EXPECT_EQ(cutoff["Default Normalized"].number, 0.5663233347786729);
    EXPECT_EQ(cutoff["Default Text"].text, "999.99");
    EXPECT_EQ(cutoff["Minimum Text"].text, "20.00");
    EXPECT_EQ(cutoff["Maximum Text"].text, "19999.99");
    EXPECT_EQ(cutoff["Minimum Plain"].number, 20.0);
    // The upper end gets a tolerance, as it comes out of the mapping from the normalized value and
    // may be off in the last digits; the lower end must be exact.
    EXPECT_NEAR(cutoff["Maximum Plain"].number, 20000.0, 1e-9);
    EXPECT_EQ(cutoff["Flags"].number, 1.0);

    // The bundle's moduleinfo.json is the same description without the parameters.
    Json moduleInfo;
    ASSERT_TRUE(parseJson(readFile(bundle + "/Contents/Resources/moduleinfo.json"), moduleInfo, error)) << error;
    Json withoutParameters = info;
    // Drops the last member, which has to be Parameters. A member added behind it in the tool's
    // output would make the comparison fail.
    withoutParameters.members.pop_back();
    EXPECT_EQ(withoutParameters.members.size(), moduleInfo.members.size());
    // Compares names by position, so the order of the keys is checked as well as their presence.
    for (size_t i = 0; i < moduleInfo.members.size(); ++i)
        EXPECT_EQ(moduleInfo.members[i].first, info.members[i].first);
    EXPECT_EQ(moduleInfo["Classes"].items.size(), 2u);
    EXPECT_EQ(moduleInfo["Classes"].items[1]["CID"].text, cids[1]);
}

// Runs a measurement with --points, which prints the probes to standard output while the plot goes
// into the SVG file. The plot is checked for its parts, and the cutoff is then worked out again
// from the printed numbers, independent of the summary the tool gives.
TEST_F(RenderTool, ResponseHasItsMinus3dBPointAtTheCutoff)
{
    struct Case {
        double cutoff;
        int rate;
    };
    for (const Case c : {Case{100, 48000}, Case{1000, 48000}, Case{5000, 48000}, Case{1000, 44100}}) {
        const std::string label = std::to_string(c.cutoff) + " Hz at " + std::to_string(c.rate);
        const fs::path svg = dir / "response.svg";
        const RunResult r = runTool({"--bundle", bundle, "--cutoff", std::to_string(c.cutoff), "--rate",
                                     std::to_string(c.rate), "--response", svg.string(), "--points"},
                                    dir);
        ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        const std::string text = readFile(svg);
        EXPECT_EQ(text.rfind("<?xml", 0), 0u) << label;
        EXPECT_NE(text.find("<polyline id=\"measured\""), std::string::npos) << label;
        EXPECT_NE(text.find("<polyline id=\"ideal\""), std::string::npos) << label;
        EXPECT_NE(text.find("<polyline id=\"analog\""), std::string::npos) << label;
        EXPECT_NE(text.find("ideal digital high-pass (bilinear, prewarped)"), std::string::npos) << label;
        // The closing tag and its line break are 7 characters. Finding them at the very end shows
        // that the file was written to completion.
        EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n") << label;

        // Points: frequency, measured dB, ideal dB; find the -3 dB crossing.
        std::istringstream lines(r.out);
        std::string line;
        std::vector<std::pair<double, double>> points;
        // Lines that begin with # are headings and not probes.
        while (std::getline(lines, line))
            if (!line.empty() && line[0] != '#') {
                double f = 0, db = 0, ideal = 0;
                std::istringstream(line) >> f >> db >> ideal;
                points.emplace_back(f, db);
            }
        ASSERT_GT(points.size(), 50u) << label;
        double crossing = std::nan("");
        // Stops at the first rise through -3.0103 dB, since the isnan test ends the loop once
        // crossing is set. The gain of a high-pass rises with frequency, so the first crossing is
        // the one wanted.
        for (size_t i = 1; i < points.size() && std::isnan(crossing); ++i)
            if (points[i - 1].second < -3.0103 && points[i].second >= -3.0103) {
                // t is how far between the two probes the level is reached, counted in dB. With
                // -3.5 dB at 900 Hz and -2.5 dB at 1000 Hz it is 0.4897, and the next line takes
                // that share of the ratio between the frequencies, not of their difference: 900 ×
                // (1000 / 900)^0.4897, about 947.7 Hz.
                const double t = (-3.0103 - points[i - 1].second) / (points[i].second - points[i - 1].second);
                crossing = points[i - 1].first * std::pow(points[i].first / points[i - 1].first, t);
            }
        // If no crossing was found the value is still NaN, which fails this comparison, so that
        // case needs no check of its own.
        EXPECT_NEAR(crossing / c.cutoff, 1.0, 0.02) << label << ": -3 dB at " << crossing << " Hz";
    }
}

// The accuracy the README states: where the plug-in's gain crosses -3 dB
// against the cutoff asked for (the fast tangent puts it up to about 0.7 %
// low), and every probe within 0.1 dB of the ideal digital high-pass.
TEST_F(RenderTool, TheStatedAccuracyHolds)
{
    // Marks the cases in which no crossing may be reported. A NaN cannot be found with ==, so the
    // loop below asks isnan.
    const double outside = std::nan("");
    struct Case {
        int rate;
        double cutoff, minus3dB; // NaN: above the band measured, 0.45 × the rate
    };
    // Measured results, not ideal ones: they hold the small error of the plug-in's own tangent. A
    // change to that arithmetic moves them, and then this table and the accuracy stated in the
    // README have to change together.
    const Case cases[] = {
        {44100, 100, 99.96},  {44100, 1000, 996.84},  {44100, 5000, 4965.00},  {44100, 10000, 9990.29},
        {44100, 20000, outside}, {48000, 100, 99.96}, {48000, 1000, 997.09},   {48000, 5000, 4964.83},
        {48000, 10000, 9977.48}, {48000, 20000, outside}, {96000, 100, 100.00}, {96000, 1000, 998.65},
        {96000, 5000, 4969.48}, {96000, 10000, 9927.57}, {96000, 20000, 19952.79}, {192000, 100, 100.04},
        {192000, 1000, 999.81}, {192000, 5000, 4980.71}, {192000, 10000, 9937.73}, {192000, 20000, 19854.84},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.cutoff) + " Hz at " + std::to_string(c.rate) + " Hz";
        const RunResult r = runTool({"--bundle", bundle, "--cutoff", std::to_string(c.cutoff), "--rate",
                                     std::to_string(c.rate), "--response", (dir / "r.svg").string(), "--points"},
                                    dir);
        ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        const size_t at = r.err.find("-3 dB at ");
        // Either the summary says that the point is outside the band or it gives a number. at is
        // looked up before the branch and used in the second one alone, where it is checked first.
        if (std::isnan(c.minus3dB)) {
            EXPECT_NE(r.err.find("the -3 dB point lies outside the band measured"), std::string::npos) << label;
        } else {
            ASSERT_NE(at, std::string::npos) << label << ": " << r.err;
            // 9 is the length of the text searched for, and stod stops at the first character that
            // is no part of a number. The table has two decimals, so 0.006 allows for their
            // rounding and little more.
            EXPECT_NEAR(std::stod(r.err.substr(at + 9)), c.minus3dB, 0.006) << label;
        }
        std::istringstream lines(r.out);
        double worst = 0;
        for (std::string line; std::getline(lines, line);) {
            double f = 0, measured = 0, ideal = 0;
            // Headings are passed over, and so is a line from which three numbers cannot be read.
            // On an empty line line[0] is the terminating zero, and the read then fails.
            if (line[0] != '#' && std::istringstream(line) >> f >> measured >> ideal)
                worst = std::max(worst, std::fabs(measured - ideal));
        }
        // worst starts at 0 and would stay there if no probe had been read.
        EXPECT_LT(worst, 0.1) << label << ": a probe " << worst << " dB off the ideal digital high-pass";
    }
}

// Without an input the tool makes its own signal, 4.5 s at 48 kHz, which is 216000 frames in one
// channel. The summary must name the parts of the signal, and the folder may hold nothing but the
// output.
TEST_F(RenderTool, DemoWithoutInputWritesTheFilteredDemoSignal)
{
    const RunResult r = runTool({"--bundle", bundle, "--demo", (dir / "demo.wav").string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int channels = 0, rate = 0;
    const std::vector<float> output = readWav(dir / "demo.wav", channels, rate);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(output.size(), static_cast<size_t>(4.5 * 48000));
    EXPECT_NE(r.err.find("(sweep, noise, 100 Hz + 5 kHz;"), std::string::npos) << r.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{"demo.wav"});
    // A rate that holds neither 20 kHz nor 5 kHz: the signal stays below its
    // Nyquist frequency, and the summary says what it holds.
    const RunResult low = runTool({"--bundle", bundle, "--rate", "8000", "--demo", (dir / "demo.wav").string()}, dir);
    ASSERT_EQ(low.exitCode, 0) << low.err;
    // At 8000 Hz the Nyquist frequency is 4000 Hz. The sweep therefore ends at 3.6 kHz, and the
    // upper tone is 2 kHz in place of 5 kHz.
    EXPECT_NE(low.err.find("(sweep to 3.6 kHz, noise, 100 Hz + 2 kHz;"), std::string::npos) << low.err;
}

// Runs a table of calls that must all fail and holds them to one form: the expected exit status,
// one line on stderr that begins with the tool's name and contains the given words, and a folder
// that looks as it did before.
TEST_F(RenderTool, BadInputGetsOneLineAndNoOutput)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(1000, 5));
    writeFile(dir / "text.wav", "this is not audio\n");
    writeFile(dir / "bad.txt", "0 500\nhalf 1000\n");
    writeFile(dir / "backwards.txt", "1 500\n0.5 1000\n");
    writeFile(dir / "range.txt", "0 50000\n");
    writeFile(dir / "nul.txt", std::string("0 500\n1\0 x\n", 12));
    writeWav(dir / "high.wav", 1, 768000, testSignal(1000, 5));
    fs::create_directory(dir / "folder.wav");
    fs::create_directory(dir / "empty.vst3");
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    const std::string d = dir.string() + "/";
    // Status 2 says that the command line itself is wrong, status 1 that it was understood but a
    // file or the plug-in could not be used. A script can tell the two apart, so a new case must
    // choose with care.
    constexpr int failed = 1, usage = 2;
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int status;
    };
    // The cases stand near the limits where they can: 19.9 Hz is just below the lowest cutoff of
    // 20, and a block of 0 just below 1. Forms that a C number parser would accept, such as 1e3,
    // 0x400 and nan, are refused all the same, as is a number with letters behind it.
    std::vector<Case> cases = {
        {{d + "missing.wav", out}, "missing.wav: No such file or directory", failed},
        {{d + "folder.wav", out}, "is a directory", failed},
        {{d + "text.wav", out}, "not an audio file", failed},
        {{"--cutoff", "abc", in, out}, "bad --cutoff value 'abc'", usage},
        {{"--cutoff", "19.9", in, out}, "bad --cutoff value", usage},
        {{"--cutoff=nan", in, out}, "bad --cutoff value", usage},
        {{"--cutoff", "1e9", "--demo", out}, "bad --cutoff value", usage},
        {{"--cutoff", "1e3", "--demo", out}, "bad --cutoff value", usage},
        {{"--cutoff", "0x400", "--demo", out}, "bad --cutoff value", usage},
        {{"--cutoff", "500abc", "--demo", out}, "bad --cutoff value", usage},
        {{"--rate", "0xBB80", "--demo", out}, "bad --rate value", usage},
        {{"--block", "0x40", in, out}, "bad --block value", usage},
        {{"--block", "0", in, out}, "bad --block value", usage},
        {{"--block", "64k", in, out}, "bad --block value", usage},
        {{"--block", "99999999999999999999", in, out}, "bad --block value", usage},
        {{"--rate", "100", "--demo", out}, "bad --rate value", usage},
        {{"--rate", "44100", in, out}, "brings its own sample rate", usage},
        {{"--cutoff", "500", "--automate", d + "bad.txt", in, out}, "either --cutoff or --automate", usage},
        {{"--automate", d + "missing.txt", in, out}, "missing.txt: No such file", failed},
        {{"--automate", d + "bad.txt", in, out}, "bad.txt: line 2: expected \"time_seconds cutoff_hz\" (two numbers), found \"half 1000\"", failed},
        {{"--automate", d + "backwards.txt", in, out}, "must not decrease", failed},
        {{"--automate", d + "range.txt", in, out}, "from 20 to 20000 Hz", failed},
        {{"--bundle", d + "empty.vst3", in, out}, "not a VST 3 bundle", failed},
        {{"--bundle", in, in, out}, "not a VST 3 bundle", failed},
        {{"--bundle", otherBundle, in, out}, "does not offer the qvfx_hipass processor and controller classes", failed},
        {{"--bundle", otherBundle, "--demo", out}, "does not offer", failed},
        {{"--frobnicate", in, out}, "unknown option --frobnicate (see", usage},
        {{"--cutof", "300", in, out}, "unknown option --cutof; did you mean --cutoff?", usage},
        {{"--quite", in, out}, "unknown option --quite; did you mean --quiet?", usage},
        {{"-b", "24", in, d + "out.mp3"}, "MP3 takes no -b or -e", usage},
        {{"-e", "float", "--type", "ogg", in, out}, "Ogg takes no -b or -e", usage},
        {{"--version", in}, "--version takes no files", usage},
        {{"", out}, "a file name is empty", usage},
        {{in, ""}, "a file name is empty", usage},
        {{"--demo=yes", out}, "--demo takes no value", usage},
        {{"--automate", "", in, out}, "--automate needs a value, not an empty one", usage},
        {{"--type=", in, out}, "--type needs a value, not an empty one", usage},
        {{"--bundle=", in, out}, "--bundle needs a value, not an empty one", usage},
        {{"--type", "xyz", in, out}, "unknown --type xyz", usage},
        {{in}, "missing the output file", usage},
        {{"--cutoff", "500"}, "nothing to do", usage},
        {{"--cutoff"}, "--cutoff needs a value", usage},
        {{in, d + "nowhere/out.wav"}, "the folder " + d + "nowhere does not exist", failed},
        {{"--response", d + "nowhere/r.svg"}, "the folder " + d + "nowhere does not exist", failed},
        {{"-j", "4", in, out}, "--jobs goes with -o FOLDER", usage},
        {{"-j", "0", "-o", d, in}, "bad --jobs value '0'", usage},
        {{"-o", d}, "-o FOLDER needs the input files after it", usage},
        {{"-o", d, in, "-"}, "standard input (-) cannot be one of many inputs", usage},
        {{"-o", d, "--demo"}, "-o FOLDER takes input files alone", usage},
        {{"-o", d + "nowhere", in}, "the output folder " + d + "nowhere does not exist", failed},
        // Names and lines that would break the line, or reach the terminal, quoted.
        {{in, d + "new\nline/out.wav"}, "the folder '" + d + "new'$'\\n''line' does not exist", failed},
        {{d + "\x1b[31mred.wav", out}, "'" + d + "'$'\\033''[31mred.wav': No such file", failed},
        {{"--automate", d + "nul.txt", in, out}, "nul.txt: line 2: expected \"time_seconds cutoff_hz\" (two numbers), found \"1\\000 x\"", failed},
        {{d + "high.wav", d + "high.ogg"}, "Vorbis, the codec of Ogg, encodes at most 255 channels at up to 200000 Hz, and the input has 1 channel at 768000 Hz", failed},
    };
    if (geteuid() != 0) { // root reads everything
        // With no permission bits left, opening the file fails for its owner too. Root is not held
        // back by them, hence the condition.
        writeWav(dir / "locked.wav", 1, 48000, testSignal(100, 1));
        fs::permissions(dir / "locked.wav", fs::perms::none);
        cases.push_back({{d + "locked.wav", out}, "cannot read", failed});
    }
    // Taken once all the files the cases need are in place, so any difference later comes from the
    // tool.
    const std::vector<std::string> before = leftovers();
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        std::vector<std::string> args = c.args;
        // A case that names a bundle itself keeps it, and the others get the built one. The search
        // is for the bare word, so the case with --bundle= receives both, and the tool must still
        // complain about the empty value.
        if (std::find(args.begin(), args.end(), "--bundle") == args.end())
            args.insert(args.begin(), {"--bundle", bundle});
        const RunResult r = runTool(args, dir);
        EXPECT_EQ(r.exitCode, c.status) << label;
        // One line break in all, and, by the next check, at the very end: together they make the
        // message a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": " << r.err;
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << label;
        // The range stops before the closing line break, the one control character that is
        // allowed. File names and automation lines with line breaks, zero or escape bytes must
        // therefore be shown in quoted form.
        EXPECT_TRUE(std::none_of(r.err.begin(), r.err.end() - 1, [](char ch) { return std::iscntrl(static_cast<unsigned char>(ch)); }))
            << label << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << label << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qvfx-render: ", 0), 0u) << label << ": " << r.err;
        // Compares names, so an output file, a temporary one or a lost input would all be seen.
        EXPECT_EQ(leftovers(), before) << label;
    }
}

} // namespace

namespace {

// The CLAP build of the same plug-in, here a single file that the tool loads in place of a folder.
// Tests below also copy it by name.
const std::string clapBundle = QV_CLAP_BUNDLE;
// Every bundle the tool loads in this build.
const std::vector<std::string> everyFormatsBundle = {
    bundle, clapBundle,
#ifdef QV_LV2_BUNDLE
    QV_LV2_BUNDLE,
#endif
};

// Renders the same two jobs through every format in the list and expects identical samples. The
// first entry, the VST 3 bundle, supplies the reference, so its place in the list matters for the
// text of a failure.
TEST_F(RenderTool, EveryFormatsBundleRendersTheSameSamples)
{
    // 60000 samples make 30000 stereo frames, about 0.68 s at 44.1 kHz, so all four automation
    // points, the last at 0.5 s, fall inside the file.
    writeWav(dir / "stereo.wav", 2, 44100, testSignal(2 * 30000, 17));
    writeFile(dir / "auto.txt", "0 100\n0.2 5000\n0.31 40\n0.5 12000\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
    } renders[] = {
        {"the demo at one cutoff", {"--cutoff", "300", "--demo"}},
        {"two channels under automation in blocks of 100",
         {"--automate", (dir / "auto.txt").string(), "--block", "100", (dir / "stereo.wav").string()}},
    };
    for (const auto& r : renders) {
        std::vector<float> expected;
        for (const std::string& b : everyFormatsBundle) {
            std::vector<std::string> args = {"--bundle", b};
            args.insert(args.end(), r.args.begin(), r.args.end());
            args.push_back((dir / "out.wav").string());
            const RunResult run = runTool(args, dir);
            ASSERT_EQ(run.exitCode, 0) << r.what << " through " << b << ": " << run.err;
            int channels = 0, rate = 0;
            const std::vector<float> samples = readWav(dir / "out.wav", channels, rate);
            ASSERT_FALSE(samples.empty()) << r.what << " through " << b;
            // Empty in the first round alone, as the check above guarantees samples; later rounds
            // compare against what the first one stored.
            if (expected.empty())
                expected = samples;
            // To the bit: the same length, the same bytes.
            EXPECT_TRUE(samples.size() == expected.size() &&
                        std::memcmp(samples.data(), expected.data(), samples.size() * sizeof(float)) == 0)
                << r.what << " through " << b << " differs from VST 3";
        }
    }
}

// The description differs by format, so this looks at the fields that must agree with the other
// tests, such as the texts of the cutoff, and at those that are special to CLAP and LV2.
TEST_F(RenderTool, InfoAndVersionDescribeTheClapAndLv2Bundles)
{
    Json info;
    std::string error;
    RunResult r = runTool({"--bundle", clapBundle, "--info"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(parseJson(r.out, info, error)) << error << "\n" << r.out;
    EXPECT_EQ(info["Format"].text, "CLAP");
    // at() throws when the list is empty, so a missing entry fails the test instead of reading
    // past the end.
    EXPECT_EQ(info["Plug-ins"].items.at(0)["ID"].text, "com.velmoran.qvfx-hipass");
    EXPECT_EQ(info["Plug-ins"].items.at(0)["Version"].text, QV_VERSION);
    const Json& cutoff = info["Parameters"].items.at(0);
    EXPECT_EQ(cutoff["Name"].text, "Cutoff");
    EXPECT_EQ(cutoff["Minimum Text"].text, "20.00");
    EXPECT_EQ(cutoff["Default Text"].text, "999.99");

#ifdef QV_LV2_BUNDLE
    r = runTool({"--bundle", QV_LV2_BUNDLE, "--info"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(parseJson(r.out, info, error)) << error << "\n" << r.out;
    EXPECT_EQ(info["Format"].text, "LV2");
    EXPECT_EQ(info["URI"].text, lv2PluginUri);
#endif

    r = runTool({"--bundle", clapBundle, "--version"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "qvfx-render " QV_VERSION "\nQuorvandel 1st-order highpass example " QV_VERSION " (" + clapBundle + ")\n");

    // A bare name is a file in the working folder, as for the other formats,
    // not one for the system's library path.
    fs::copy_file(clapBundle, dir / "qvfx_hipass.clap");
    // runTool has no way to set the child's working folder, so this run goes through startProgram
    // and finish.
    ChildSetup inDir;
    inDir.workingDirectory = dir.string();
    r = startProgram(tool, {"--bundle", "qvfx_hipass.clap", "--version"}, dir, inDir).finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The path must be shown as it was typed, not in an expanded form.
    EXPECT_NE(r.out.find("(qvfx_hipass.clap)"), std::string::npos) << r.out << r.err;
    fs::remove(dir / "qvfx_hipass.clap");

    // Neither path exists. The endings lead to the CLAP and the LV2 loader, and both must name the
    // path and fail with status 1.
    for (const std::string& notOurs : {(dir / "none.clap").string(), (dir / "none.lv2").string()}) {
        r = runTool({"--bundle", notOurs, "--info"}, dir);
        EXPECT_EQ(r.exitCode, 1) << notOurs;
        EXPECT_NE(r.err.find(notOurs), std::string::npos) << r.err;
    }
}

} // namespace

namespace {

// An ordinary user's view: what a child run as nobody (when the test is root)
// may read and write in the test folder.
void openToEveryone(const fs::path& dir) { fs::permissions(dir, fs::perms::all); }

// Checks that a failed write ends in an error, a message, and the old file untouched. Each output
// type is tried because each has its own coder, and some of them write a good part of their data
// when they are closed.
TEST_F(RenderTool, AFailedWriteFailsTheRenderForEveryTypeAndKeepsTheOldFile)
{
    // 240000 stereo frames as float take 1920000 bytes, against a limit of 65536.
    writeWav(dir / "in.wav", 2, 48000, testSignal(2 * 240000, 5)); // 5 s: far more than the limit
    // A file-size limit fails the writes past it with EFBIG, as a full disk
    // fails them with ENOSPC; the stream goes to /dev/full.
    for (const char* output : {"keep.wav", "keep.flac", "keep.mp3", "keep.ogg", "keep.aiff", "keep.caf"}) {
        writeFile(dir / output, "the old file");
        ChildSetup limited;
        limited.fileSizeLimit = 64 * 1024;
        // No --bundle is given, here or in many tests below, so the tool has to find the plug-in
        // by itself.
        const RunResult r = startProgram(tool, {(dir / "in.wav").string(), (dir / output).string()}, dir, limited)
                                .finish();
        EXPECT_EQ(r.exitCode, 1) << output << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << output << ": " << r.err;
        // The name must still lead to the old content, so the new data cannot have been written
        // into that file.
        EXPECT_EQ(readFile(dir / output), "the old file") << output;
    }
    // The whole folder is compared, in sorted order, which also shows that no temporary file was
    // left by any of the six failures.
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"in.wav", "keep.aiff", "keep.caf", "keep.flac", "keep.mp3",
                                                      "keep.ogg", "keep.wav"}));
    for (const char* type : {"mp3", "au", "flac"}) {
        // /dev/full can be opened like any device, and each write to it fails with ENOSPC. Such a
        // path is written straight through, so this tests the error path without a file that could
        // be replaced.
        const RunResult r = runTool({"--type", type, (dir / "in.wav").string(), "/dev/full"}, dir);
        EXPECT_EQ(r.exitCode, 1) << type << ": " << r.err;
        EXPECT_NE(r.err.find("No space left"), std::string::npos) << type << ": " << r.err;
    }
}

TEST_F(RenderTool, FilesTheUserMayNotReplaceAreLeftAlone)
{
    // mkdtemp makes a folder that its owner alone may enter. Without this, the child that runs as
    // nobody would fail on the folder, and the checks on the files would not be reached.
    openToEveryone(dir);
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    writeFile(dir / "protected.wav", "write-protected");
    fs::permissions(dir / "protected.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    writeFile(dir / "linked.wav", "linked");
    fs::permissions(dir / "linked.wav", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                            ~fs::perms::others_exec); // writable by whoever runs the tool
    // Putting a new file in the place of one name would cut it off from the other, which would
    // keep the old content. The tool must refuse instead, and the last check of the test looks at
    // the second name.
    fs::create_hard_link(dir / "linked.wav", dir / "other-name.wav");
    // By whoever runs the tool, and by root too.
    const struct {
        const char* output;
        const char* says;
        bool asNobody;
    } cases[] = {{"protected.wav", "is write-protected", true},
                 {"linked.wav", "has other hard links", true},
                 {"protected.wav", "is write-protected", false}};
    for (const auto& c : cases) {
        ChildSetup user;
        // Root is not stopped by permission bits, so the third case shows that the tool looks at
        // the mode itself and does not wait for an error from the system.
        user.asNobody = c.asNobody;
        const std::string before = readFile(dir / c.output);
        const RunResult r = startProgram(tool, {(dir / "in.wav").string(), (dir / c.output).string()}, dir, user)
                                .finish();
        EXPECT_EQ(r.exitCode, 1) << c.output << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir / c.output), before) << c.output;
    }
    EXPECT_EQ(readFile(dir / "other-name.wav"), "linked");
}

// The audio output and the response plot are both written, or neither: a
// plot that cannot be written leaves the old audio file.
TEST_F(RenderTool, AResponseThatCannotBeWrittenKeepsTheOldAudioOutput)
{
    // The audio here could be written without trouble and the plot cannot, so the old content of
    // out.wav shows that the tool put nothing in place before both were complete.
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    writeFile(dir / "out.wav", "the old file");
    const RunResult r =
        runTool({"--response", "/dev/full", (dir / "in.wav").string(), (dir / "out.wav").string()}, dir);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "out.wav"), "the old file");
}

// Replacing a file by a new one would normally lose what belonged to the old: mode, owner, group
// and extended attributes. The test sets them, renders over the file and compares, then tries a
// very long name.
TEST_F(RenderTool, TheNewFileKeepsTheOldOnesOwnerAttributesAndLongName)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    writeFile(dir / "out.wav", "old");
    fs::permissions(dir / "out.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (geteuid() == 0) { // root gives the file away; the new one must go to the same owner
        ASSERT_EQ(chown((dir / "out.wav").c_str(), 65534, 65534), 0);
    }
    // Some file systems do not take user attributes. In that case the call fails, and the check
    // further down is left out.
    const bool attributes = setxattr((dir / "out.wav").c_str(), "user.qvfx-test", "kept", 4, 0) == 0;
    struct stat before {};
    // Read after the owner, the mode and the attribute have been changed, as this is the state to
    // be kept.
    ASSERT_EQ(stat((dir / "out.wav").c_str(), &before), 0);
    const RunResult r = runTool({(dir / "in.wav").string(), (dir / "out.wav").string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(stat((dir / "out.wav").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took its place
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (attributes) {
        char value[8] = {};
        // The attribute is four bytes without a terminator. value starts as all zeros and has room
        // for more, so it can be compared as a text afterwards.
        EXPECT_EQ(getxattr((dir / "out.wav").c_str(), "user.qvfx-test", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    // A name of 250 bytes: the new file's temporary name does not grow with it.
    const std::string longName = std::string(246, 'n') + ".wav";
    // 246 letters and .wav make 250 bytes, and common file systems allow 255. A temporary name
    // formed by adding more than five bytes to this one would be refused.
    const RunResult named = runTool({(dir / "in.wav").string(), (dir / longName).string()}, dir);
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(fs::exists(dir / longName));
}

// Half a file through standard input, then nothing: the render waits with
// its output open, under its temporary name where the system gives the new
// file no anonymous one (exFAT).
RunningProgram startHalfFedRender(const fs::path& dir, const std::string& tool, const fs::path& output)
{
    // Lists the files that begin with the prefix of the tool's temporary ones. They are counted
    // afresh on each call, as the render names its file at some point after it has started.
    auto temporaries = [&] {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(".qvfx-", 0) == 0)
                names.push_back(entry.path());
        return names;
    };
    // The caller may have put such a file there itself, as AKilledRunsFileIsRemovedByTheNextRun
    // does, so the wait below is for one more than there were.
    const size_t already = temporaries().size();
    writeWav(dir / "in.wav", 1, 48000, testSignal(48000, 3));
    const std::string wav = readFile(dir / "in.wav");
    // The file was made to get its bytes. It is removed before the render starts so that callers
    // can compare the folder with a listing taken before this call.
    fs::remove(dir / "in.wav");
    RunningProgram run =
        startProgram(tool, {"-q", "-", output.string()}, dir, withFailingIo({{"QV_NO_TMPFILE", "1"}}, true));
    // Half of it is about 96000 bytes, more than a Linux pipe usually holds, so the call returns
    // after the tool has begun to read. The write end stays open in run, and the tool keeps
    // waiting for the rest.
    EXPECT_EQ(write(run.stdinFd, wav.data(), wav.size() / 2), static_cast<ssize_t>(wav.size() / 2));
    auto named = [&] { return temporaries().size() > already; };
    // Looks every 10 ms for at most 10 s, then gives up, so a render that never gets this far
    // fails the test and does not hang it.
    for (int tries = 0; tries < 1000 && !named(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(named()) << "the render never named its output";
    // The child is still running: the caller has to end it and collect it with finish.
    return run;
}

// Every signal that ends the tool by default, ulimit -t's SIGXCPU and a
// closed pipe's SIGPIPE among them, removes the temporary file first.
TEST_F(RenderTool, ASignalEndsTheToolByItselfAndLeavesNothing)
{
    writeFile(dir / "out.wav", "the old file");
    // Holds out.wav alone, and each round must come back to it, so a file left by one signal would
    // also fail those that follow.
    const std::vector<std::string> before = leftovers();
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGVTALRM, SIGXCPU, SIGUSR1, SIGUSR2}) {
        RunningProgram run = startHalfFedRender(dir, tool, dir / "out.wav");
        kill(run.pid, signal);
        const RunResult r = run.finish();
        // The child must be reported as ended by the signal itself. A tool that cleaned up and
        // then exited with a status of its own would hide from the calling shell that it was
        // interrupted.
        EXPECT_EQ(r.signal, signal) << strsignal(signal) << ": exit " << r.exitCode << " " << r.err;
        EXPECT_EQ(leftovers(), before) << strsignal(signal);
        EXPECT_EQ(readFile(dir / "out.wav"), "the old file");
    }
}

// SIGKILL leaves a named temporary file; the next run into the folder
// removes it, and leaves one that a running writer holds.
TEST_F(RenderTool, AKilledRunsFileIsRemovedByTheNextRun)
{
    writeFile(dir / "out.wav", "the old file");
    writeFile(dir / ".qvfx-Locked", "another run's");
    // A lock made with flock belongs to the open file, so it lasts until held is closed at the
    // end. O_CLOEXEC keeps the descriptor out of the programs started below, which would otherwise
    // share the lock.
    const int held = open((dir / ".qvfx-Locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::vector<std::string> before = leftovers();
    RunningProgram run = startHalfFedRender(dir, tool, dir / "out.wav");
    kill(run.pid, SIGKILL);
    EXPECT_EQ(run.finish().signal, SIGKILL);
    // Confirms that the killed run did leave its file. If it had not, the rest of the test would
    // pass without showing any cleaning.
    EXPECT_EQ(leftovers().size(), before.size() + 1) << "no file left to clean";
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    // Uses the same set-up without anonymous files, and writes to another name in the same folder:
    // the cleaning must go by folder, not by the name of the output.
    const RunResult next = startProgram(tool, {"-q", (dir / "in.wav").string(), (dir / "other.wav").string()}, dir,
                                        withFailingIo({{"QV_NO_TMPFILE", "1"}}))
                               .finish();
    EXPECT_EQ(next.exitCode, 0) << next.err;
    // before holds out.wav and the locked file. The second run adds its input and its output, and
    // the file of the killed run must be gone.
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"in.wav", "other.wav"});
    // leftovers returns sorted names, so the added ones have to be sorted in.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftovers(), expected);
    close(held);
}

TEST_F(RenderTool, ASignalIgnoredAtTheStartStaysIgnored)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    const std::string wav = readFile(dir / "in.wav");
    ChildSetup nohup;
    nohup.stdinPipe = true;
    // The child starts with SIGHUP ignored, as nohup arranges it. A tool that installs its handler
    // without looking at the former setting would be ended by the signal after all.
    nohup.ignored = {SIGHUP};
    RunningProgram run = startProgram(tool, {"-", (dir / "out.wav").string()}, dir, nohup);
    // The signal has to arrive once the tool has set up its handlers. Sent earlier, it would be
    // ignored by the inherited setting and prove nothing.
    run.waitUntilReadingStdin();
    kill(run.pid, SIGHUP);
    // Sent after the signal, so a finished output shows that the tool went on working.
    ASSERT_EQ(write(run.stdinFd, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    const RunResult r = run.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "out.wav"));
}

} // namespace

namespace {

TEST_F(RenderTool, AReadErrorFailsTheRenderAndKeepsTheOldOutput)
{
    // 96000 float samples take 384000 bytes, so the failure set for 100000 comes in the middle of
    // the audio, after the header was read and rendering could begin.
    writeWav(dir / "failing.wav", 1, 48000, testSignal(96000, 9));
    writeFile(dir / "out.wav", "the old file");
    ChildSetup failingDisk;
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    failingDisk.environment = {{"LD_PRELOAD", QV_FAILING_IO},
                               {"QV_FAIL_READ_NAME", "/failing.wav"},
                               {"QV_FAIL_READ_AFTER", "100000"},
                               {"ASAN_OPTIONS", asan + ":verify_asan_link_order=0"}};
    const RunResult r =
        startProgram(tool, {(dir / "failing.wav").string(), (dir / "out.wav").string()}, dir, failingDisk).finish();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot read " + (dir / "failing.wav").string()), std::string::npos) << r.err;
    // A read error also ends the audio early, but must not be taken for a truncated file: that one
    // is a warning with a finished render, this is a failure.
    EXPECT_EQ(r.err.find("shorter than its header"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "out.wav"), "the old file");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"failing.wav", "out.wav"}));
}

// A folder that cannot be flushed after the rename is an error: the new file
// is in place, yet a power cut could lose it, and the message says so.
TEST_F(RenderTool, AFolderThatCannotBeFlushedIsAnError)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 9));
    ChildSetup failingDisk;
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    failingDisk.environment = {{"LD_PRELOAD", QV_FAILING_IO},
                               {"QV_FAIL_FOLDER_FSYNC", "1"},
                               {"ASAN_OPTIONS", asan + ":verify_asan_link_order=0"}};
    const RunResult r =
        startProgram(tool, {(dir / "in.wav").string(), (dir / "out.wav").string()}, dir, failingDisk).finish();
    // Status 1 although the render itself worked, so a script does not rely on a file that might
    // not last.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("could not be flushed"), std::string::npos) << r.err;
}

TEST_F(RenderTool, NonFiniteSamplesAreWrittenAsZeroWithAWarning)
{
    std::vector<float> input = testSignal(4800, 13);
    // Covers a NaN and both infinities in the input. Each stands by itself among normal samples,
    // so the filter goes on with good data after it.
    input[100] = std::nanf("");
    input[200] = INFINITY;
    input[300] = -INFINITY;
    input[400] = 3e38f; // finite, but overflows in the filter
    writeWav(dir / "in.wav", 1, 48000, input);
    // One output that could store such values and one coder that could not; the rule is the same
    // for both.
    for (const char* output : {"out.wav", "out.mp3"}) {
        const RunResult r = runTool({(dir / "in.wav").string(), (dir / output).string()}, dir);
        ASSERT_EQ(r.exitCode, 0) << output << ": " << r.err;
        EXPECT_NE(r.err.find("samples were not finite numbers"), std::string::npos) << output << ": " << r.err;
        int channels = 0, rate = 0;
        const std::vector<float> written = readWav(dir / output, channels, rate);
        ASSERT_FALSE(written.empty()) << output;
        // Goes through all the samples up to the end. The filter keeps a history, so one bad value
        // could otherwise spoil everything after it.
        for (float s : written)
            ASSERT_TRUE(std::isfinite(s)) << output;
    }
}

// Every integer output rounds a sample to the same step, whatever its
// container: 16-bit FLAC holds the levels 16-bit WAV does.
TEST_F(RenderTool, EveryIntegerOutputIsScaledAlike)
{
    writeWav(dir / "in.wav", 2, 48000, testSignal(9600, 21));
    // Reads the samples as full-range integers: libsndfile scales 8, 16 and 24 bits up to the
    // range of an int, and turns unsigned into signed. Files of different containers can then be
    // compared directly, even 8-bit WAV, which is unsigned, with 8-bit AIFF, which is not.
    const auto levels = [&](const fs::path& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        std::vector<int> samples(static_cast<size_t>(info.frames * info.channels));
        if (file != nullptr) {
            sf_readf_int(file, samples.data(), info.frames);
            sf_close(file);
        }
        return samples;
    };
    // Within one width the first type, WAV, sets the values and the other three must equal them.
    // The widths are not compared with each other, as they round to different steps.
    for (const char* bits : {"8", "16", "24"}) {
        std::vector<int> first;
        for (const char* type : {"wav", "flac", "aiff", "caf"}) {
            const fs::path out = dir / (std::string("out") + bits + "." + type);
            const RunResult r = runTool({"-b", bits, (dir / "in.wav").string(), out.string()}, dir);
            ASSERT_EQ(r.exitCode, 0) << out << ": " << r.err;
            const std::vector<int> samples = levels(out);
            // 9600 samples are 4800 frames of two channels. A file that could not be read gives a
            // list of another length and stops here.
            ASSERT_EQ(samples.size(), 9600u) << out;
            if (first.empty())
                first = samples;
            EXPECT_EQ(samples, first) << out;
        }
    }
}

// A burst of huge yet finite samples is held where every coder takes it.
TEST_F(RenderTool, HugeSamplesReachNoCoderUnbounded)
{
    std::vector<float> input = testSignal(4800, 5);
    // 400 samples of alternating sign, with sizes from 10^10 to 10^20, as i % 11 runs from 0 to
    // 10. All are far below the largest float, about 3.4 × 10^38, so the replacement of non-finite
    // samples does not catch them and the limit before the coder has to.
    for (size_t i = 1000; i < 1400; ++i)
        input[i] = (i % 2 != 0 ? 1.0f : -1.0f) * std::pow(10.0f, 10.0f + static_cast<float>(i % 11));
    writeWav(dir / "in.wav", 1, 48000, input);
    for (const char* output : {"out.mp3", "out.ogg"}) {
        const RunResult r = runTool({(dir / "in.wav").string(), (dir / output).string()}, dir);
        ASSERT_EQ(r.exitCode, 0) << output << ": " << r.err;
        EXPECT_NE(r.err.find("samples beyond +-1000 (+60 dBFS) were held there for the coder of"), std::string::npos)
            << output << ": " << r.err;
        int channels = 0, rate = 0;
        // Opens the result again: a coder that was upset by the burst might give a file without
        // usable audio even with status 0.
        EXPECT_FALSE(readWav(dir / output, channels, rate).empty()) << output;
    }
}

// Each call below names one file in two roles: automation and output, render and plot, or
// automation and plot. The tool must refuse before it writes, or the first output would be lost to
// the second, or the automation to either.
TEST_F(RenderTool, EveryFileACallReadsOrWritesIsOneOfItsOwn)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    writeFile(dir / "auto.txt", "0 500\n");
    fs::create_symlink(dir / "auto.txt", dir / "auto-link.txt");
    const std::string in = (dir / "in.wav").string(), automation = (dir / "auto.txt").string();
    // The second call reaches the file through a link and the fourth through a path with a dot in
    // it, so comparing the paths as text is not enough. The fifth asks for standard output twice.
    // Every call needs at least four words, as the message below prints the second and the fourth.
    const std::vector<std::vector<std::string>> calls = {
        {in, automation, "--type", "wav", "--automate", automation},
        {in, (dir / "auto-link.txt").string(), "--type", "wav", "--automate", automation},
        {"--demo", (dir / "x.wav").string(), "--response", (dir / "x.wav").string()},
        {"--demo", (dir / "x.wav").string(), "--response", (dir / "." / "x.wav").string()},
        {"--demo", "-", "--response", "-"},
        {"--demo", (dir / "x.wav").string(), "--automate", automation, "--response", automation},
    };
    for (const auto& args : calls) {
        const RunResult r = runTool(args, dir);
        EXPECT_EQ(r.exitCode, 1) << args[1] << " " << args[3] << ": " << r.err;
        EXPECT_EQ(readFile(dir / "auto.txt"), "0 500\n");
        // x.wav must be missing too: in the calls that name it twice, not even the first of its
        // two writers may have started.
        EXPECT_EQ(leftovers(), (std::vector<std::string>{"auto-link.txt", "auto.txt", "in.wav"})) << r.err;
    }
}

} // namespace

namespace {

// Numbers may carry a unit, a k for thousands in either case, and spaces around them. The summary
// shows the value as understood, so 1.5K has to appear as 1500.00 Hz and a rate of 44.1k as 44100
// Hz.
TEST_F(RenderTool, NumbersReadAsThePluginsParameterBoxReadsThem)
{
    const struct {
        std::vector<std::string> option;
        const char* summary;
    } cases[] = {
        {{"--cutoff", "2k"}, "at 2000.00 Hz"},
        {{"--cutoff", "2 kHz"}, "at 2000.00 Hz"},
        {{"--cutoff", " 440 "}, "at 440.00 Hz"},
        {{"--cutoff=1.5K"}, "at 1500.00 Hz"},
        {{"--rate", "44.1k", "--cutoff", "300 Hz"}, "at 44100 Hz) at 300.00 Hz"},
        {{"--block", " 64 "}, "at 1000.00 Hz"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.option;
        args.insert(args.end(), {"--demo", (dir / "out.wav").string()});
        const RunResult r = runTool(args, dir);
        // The row with the block size has no value of its own in the summary. It shows the default
        // cutoff there, and what counts is that the spaces are accepted.
        EXPECT_EQ(r.exitCode, 0) << c.option[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.summary), std::string::npos) << r.err;
    }
}

TEST_F(RenderTool, QuietKeepsWarningsAndDropsTheSummary)
{
    // An input made of NaN alone is certain to raise the warning about non-finite samples, so the
    // run tests that -q removes the summary and leaves the warning.
    writeWav(dir / "in.wav", 1, 48000, std::vector<float>(4800, std::nanf("")));
    const RunResult r = runTool({"-q", (dir / "in.wav").string(), (dir / "out.wav").string()}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("qvfx-render: filtered"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not finite"), std::string::npos) << r.err;
    const RunResult demo = runTool({"--quiet", "--demo", (dir / "demo.wav").string()}, dir);
    EXPECT_EQ(demo.exitCode, 0);
    // The demo gives no cause for a warning, so with --quiet nothing at all may be printed.
    EXPECT_EQ(demo.err, "");
}

TEST_F(RenderTool, StandardOutputThatCannotBeWrittenIsAnError)
{
    // Into /dev/full, and with standard output closed, as coreutils are checked.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"}, {"--info"},
                                                 {"--response", (dir / "r.svg").string(), "--points"}}) {
        for (const char* how : {"full", "closed"}) {
            // With sh -c, the first word after the script becomes $0 and the others $@, so the
            // tool and its arguments need no quoting here. exec replaces the shell by the tool,
            // and the exit status is then the tool's own.
            const std::string script = std::string("exec ") + (how == std::string("full") ? ">/dev/full " : ">&- ") +
                                       "\"$0\" \"$@\"";
            std::vector<std::string> shell = {"-c", script, tool};
            shell.insert(shell.end(), args.begin(), args.end());
            const RunResult r = runProgram("/bin/sh", shell, dir);
            // Output to a file or a device is usually buffered, so the failure may show up no
            // earlier than the final flush. The tool has to check that too before it reports
            // success.
            EXPECT_EQ(r.exitCode, 1) << args[0] << " into " << how << ": " << r.err;
            EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << args[0] << ": " << r.err;
        }
    }
}

TEST_F(RenderTool, AResponseBesideARenderIsMeasuredAtTheInputsRate)
{
    // 44100 Hz differs from the 48000 Hz used elsewhere, so a measurement that did not take its
    // rate from the input would print another number.
    writeWav(dir / "in.wav", 1, 44100, testSignal(4410, 3));
    const RunResult r = runTool({(dir / "in.wav").string(), (dir / "out.wav").string(), "--response",
                                 (dir / "r.svg").string()},
                                dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("measured the response at 1000.00 Hz, 44100 Hz"), std::string::npos) << r.err;
}

TEST_F(RenderTool, StreamsByAnyPathAndAStandardOutputFileAreWritten)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    const std::string in = (dir / "in.wav").string();
    // A pipe reached through /dev/stdout and /dev/fd/1: written straight through.
    for (const char* path : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
        // The output path is a name for the tool's own standard output, which here is the pipe to
        // cat. --type is needed because such a name has no extension.
        const std::string script = std::string("\"$0\" --type au \"$1\" ") + path + " | cat >\"$2\"";
        const RunResult r = runProgram("/bin/sh", {"-c", script, tool, in, (dir / "piped.au").string()}, dir);
        // This is the status of cat, the last command of the pipe. The number of frames below is
        // what shows that the tool wrote everything.
        EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
        int channels = 0, rate = 0;
        EXPECT_EQ(readWav(dir / "piped.au", channels, rate).size(), 4800u) << path;
    }
    // "-" into a regular file is a file: a type that needs to seek back works there.
    const RunResult r = runProgram("/bin/sh", {"-c", "\"$0\" --type aiff \"$1\" - >\"$2\"", tool, in,
                                                (dir / "redirected.aiff").string()},
                                   dir);
    // AIFF puts its sizes into the header at the end, which needs a seek. Behind the redirection
    // there is a regular file, so this must not be refused as it would be for a pipe.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    int channels = 0, rate = 0;
    EXPECT_EQ(readWav(dir / "redirected.aiff", channels, rate).size(), 4800u);
}

// A descriptor's file is written where it stands, whatever its name: one
// opened for appending is refused and kept as it was (a header could not be
// written at its start), a deleted one is written and nothing new is made.
TEST_F(RenderTool, ADescriptorsFileIsWrittenInPlaceOrRefusedForAppending)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    const std::string in = (dir / "in.wav").string(), old = (dir / "old.wav").string();
    for (const char* path : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        // Written anew in each round, so that a path that was wrongly accepted does not affect the
        // next one.
        writeFile(dir / "old.wav", "the old file");
        const RunResult r = runProgram("/bin/sh", {"-c", std::string("\"$0\" -q \"$1\" ") + path + " >>\"$2\"", tool, in, old},
                                       dir);
        // With a file opened for appending, the system puts every write at the end, wherever the
        // program has moved to. A header could then not be corrected, and audio would be added
        // behind the old content.
        EXPECT_EQ(r.exitCode, 1) << path << ": " << r.err;
        EXPECT_NE(r.err.find("opened for appending"), std::string::npos) << path << ": " << r.err;
        EXPECT_EQ(readFile(dir / "old.wav"), "the old file") << path;
    }
    // The shell opens the file as descriptor 3, removes its name, and then starts the tool on
    // /dev/fd/3. The file lives on while the descriptor is open, but its former path must not be
    // created again.
    const RunResult deleted = runProgram(
        "/bin/sh", {"-c", "exec 3>\"$2\"; rm \"$2\"; \"$0\" -q --type wav \"$1\" /dev/fd/3", tool, in, old}, dir);
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(leftovers(), std::vector<std::string>{"in.wav"}) << "a new file beside the deleted one";
}

// A pipe of a type libsndfile reads from a stream is read straight through;
// one of another type is kept in TMPDIR first, and a full TMPDIR is named.
TEST_F(RenderTool, StandardInputIsStreamedOrKeptInTmpdirAndAFullOneIsNamed)
{
    // 48000 float samples are about 192000 bytes, well above the limit of 16384 set below, so
    // keeping this input on disk cannot succeed under it.
    writeWav(dir / "in.wav", 1, 48000, testSignal(48000, 3));
    ASSERT_EQ(runTool({"-q", (dir / "in.wav").string(), (dir / "in.flac").string()}, dir).exitCode, 0);
    fs::create_directory(dir / "spool");
    ChildSetup limited;
    limited.fileSizeLimit = 16 * 1024; // below either input, above nothing the streamed render keeps
    // $0 is the tool, $1 the input, $2 the folder for temporary files and $3 the output. The same
    // line serves both halves of the test.
    const std::string piped = "cat \"$1\" | TMPDIR=\"$2\" \"$0\" -q - \"$3\"";
    for (const char* input : {"in.wav", "in.flac"}) {
        const bool streamed = input == std::string("in.wav");
        // The output goes to /dev/null, which a file-size limit does not touch, so what fails
        // under the limit can be the kept copy of the input alone.
        const RunResult r = startProgram("/bin/sh", {"-c", piped, tool, (dir / input).string(),
                                                     (dir / "spool").string(), "/dev/null"},
                                         dir, limited)
                                .finish();
        // WAV is read as it arrives and needs no copy, so it succeeds under the limit; the FLAC
        // has to be kept first and fails.
        EXPECT_EQ(r.exitCode, streamed ? 0 : 1) << input << ": " << r.err;
        if (!streamed) {
            EXPECT_NE(r.err.find("cannot keep standard input in " + (dir / "spool").string()), std::string::npos)
                << r.err;
        }
        EXPECT_TRUE(fs::is_empty(dir / "spool")) << input; // nothing left in it
    }
    // Kept whole, a FLAC reads as well as from a file; so does an MP3, which
    // libsndfile's MP3 reader would read past its buffers from a pipe (under
    // AddressSanitizer, this is that test).
    ASSERT_EQ(runTool({"-q", (dir / "in.wav").string(), (dir / "in.mp3").string()}, dir).exitCode, 0);
    // The same two steps without the limit: the copy now fits, and the render must give every
    // frame, 48000 for both.
    for (const char* input : {"in.flac", "in.mp3"}) {
        const RunResult kept = runProgram("/bin/sh", {"-c", piped, tool, (dir / input).string(),
                                                      (dir / "spool").string(), (dir / "out.wav").string()},
                                          dir);
        EXPECT_EQ(kept.exitCode, 0) << input << ": " << kept.err;
        int channels = 0, rate = 0;
        EXPECT_EQ(readWav(dir / "out.wav", channels, rate).size(), 48000u) << input;
    }
}

} // namespace

namespace {

// Every type the tool reads goes into every type it writes, and reads back
// with every frame.
TEST_F(RenderTool, EveryInputTypeIsWrittenIntoEveryOutputType)
{
    // Nine types in both roles make 81 renders. A type added to the tool belongs in this list.
    const std::vector<std::string> types = {"wav", "flac", "ogg", "aiff", "au", "caf", "w64", "rf64", "mp3"};
    const size_t frames = 4800;
    writeWav(dir / "source.wav", 1, 48000, testSignal(frames, 21));
    for (const std::string& from : types) {
        const fs::path input = dir / ("in." + from);
        const RunResult made = runTool({"-q", (dir / "source.wav").string(), input.string()}, dir);
        // The inputs are made by the tool itself, so this run already tests writing the type. If
        // it fails, there is nothing to read for the inner loop.
        ASSERT_EQ(made.exitCode, 0) << from << ": " << made.err;
        for (const std::string& to : types) {
            const fs::path output = dir / ("out." + to);
            const RunResult r = runTool({"-q", input.string(), output.string()}, dir);
            EXPECT_EQ(r.exitCode, 0) << from << " into " << to << ": " << r.err;
            int channels = 0, rate = 0;
            // The count must be exact even for the lossy types. MP3 codes frames of 1152 samples,
            // and 4800 is no multiple of that, so the padding has to be recognised and cut when
            // the file is read.
            EXPECT_EQ(readWav(output, channels, rate).size(), frames) << from << " into " << to;
            EXPECT_EQ(rate, 48000) << from << " into " << to;
        }
    }
}

} // namespace

namespace {

// The same render, made again on another day, is the same file to the byte,
// for every type, into a file and into a stream.
TEST_F(RenderTool, TheSameRenderOnAnotherDayGivesTheSameBytes)
{
    // Two channels of 9600 frames are enough for every coder to write real data.
    writeWav(dir / "in.wav", 2, 48000, testSignal(2 * 9600, 22));
    const struct {
        const char* output;
        std::vector<std::string> options;
    } cases[] = {
        {"float.wav", {}},        {"pcm16.wav", {"-b", "16"}}, {"out.flac", {}},         {"out.ogg", {}},
        {"float.aiff", {}},       {"pcm24.aiff", {"-b", "24"}}, {"out.au", {}},         {"out.caf", {}},
        {"out.w64", {}},          {"out.rf64", {}},             {"out.mp3", {}},        {"-", {"--type", "ogg"}},
        {"-", {"--type", "flac"}}, {"-", {"--type", "mp3"}},
    };
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    for (const auto& c : cases) {
        std::vector<std::string> bytes;
        // Both runs load the clock library, the first with a shift of 0, so the shift is the one
        // difference between them. 31622400 s are 366 days of 86400 s.
        for (const char* shift : {"0", "31622400"}) { // a leap year later
            ChildSetup later;
            later.environment = {{"LD_PRELOAD", QV_SHIFTED_CLOCK},
                                 {"QV_CLOCK_SHIFT", shift},
                                 {"ASAN_OPTIONS", asan + ":verify_asan_link_order=0"}};
            std::vector<std::string> args = c.options;
            // A stream leaves its bytes in the captured standard output, a file in the folder.
            // Both kinds are tested, as a type may write its header differently when it cannot go
            // back.
            const bool stream = c.output == std::string("-");
            args.insert(args.end(), {"-q", (dir / "in.wav").string(), stream ? "-" : (dir / c.output).string()});
            const RunResult r = startProgram(tool, args, dir, later).finish();
            ASSERT_EQ(r.exitCode, 0) << c.output << ": " << r.err;
            bytes.push_back(stream ? r.out : readFile(dir / c.output));
        }
        // Two empty results would be equal as well, so the first one has to hold something.
        EXPECT_FALSE(bytes[0].empty()) << c.output;
        // Any time stamp would show here. The PEAK chunk that libsndfile can add to float WAV and
        // AIFF files has one, for example, and an Ogg stream needs a serial number that must not
        // come from the clock.
        EXPECT_TRUE(bytes[0] == bytes[1]) << c.output << " " << c.options.back() << " differs on another day";
    }
}

TEST_F(RenderTool, AnAutomationFileWithAByteOrderMarkIsRead)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    // The literal is split because a hex escape takes all the hex digits that follow: written in
    // one piece, the 0 of the first time would become part of the last byte. The lines also end in
    // a carriage return and a line feed, as editors that add such a mark often write them.
    writeFile(dir / "bom.txt", "\xEF\xBB\xBF" "0 300\r\n0.05 2000\r\n");
    const RunResult r = runTool({"--automate", (dir / "bom.txt").string(), (dir / "in.wav").string(),
                                 (dir / "out.wav").string()},
                                dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace

namespace {

TEST_F(RenderTool, SoxReadsThePipedStreamWithoutAWord)
{
    // sox is an outside program, and a machine without it skips the test and does not fail it.
    if (runProgram("/bin/sh", {"-c", "command -v sox"}, dir).exitCode != 0)
        GTEST_SKIP() << "no sox on this machine";
    writeWav(dir / "in.wav", 1, 48000, testSignal(4800, 3));
    const RunResult r = runProgram("/bin/sh", {"-c", "\"$0\" -q \"$1\" - | sox -t au - \"$2\"", tool,
                                               (dir / "in.wav").string(), (dir / "out.wav").string()},
                                   dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Both ends of the pipe share this stderr, so it must be free of complaints from sox about the
    // header of a stream whose length is not known, as well as of messages from the tool.
    EXPECT_EQ(r.err, "");
    int channels = 0, rate = 0;
    // The number of frames shows that sox read to the end.
    EXPECT_EQ(readWav(dir / "out.wav", channels, rate).size(), 4800u);
}

} // namespace

namespace {

// A WAV file as a stream writes it (ffmpeg -f wav -): the RIFF and data
// sizes all ones, as no length is known.
std::string streamedWav(std::string wav)
{
    // The size of the RIFF chunk is in bytes 4 to 7, and the size of the data chunk follows its
    // name at once. The first "data" in the file is taken for the chunk's name, which suits the
    // files that writeWav makes; without one, the RIFF size alone is changed.
    const size_t data = wav.find("data");
    wav.replace(4, 4, "\xff\xff\xff\xff");
    if (data != std::string::npos)
        wav.replace(data + 4, 4, "\xff\xff\xff\xff");
    return wav;
}

// A file cut short says so whatever its type; a complete streamed WAV, whose
// header states no length, does not.
TEST_F(RenderTool, ATruncatedFileIsNamedAndAStreamedOneIsNot)
{
    writeWav(dir / "source.wav", 1, 48000, testSignal(4800, 3));
    // The types listed state their length in the header, so a missing part can be noticed.
    for (const char* type : {"wav", "aiff", "au", "w64", "rf64"}) {
        const fs::path whole = dir / (std::string("whole.") + type), cut = dir / (std::string("cut.") + type);
        ASSERT_EQ(runTool({"-q", (dir / "source.wav").string(), whole.string()}, dir).exitCode, 0) << type;
        const std::string bytes = readFile(whole);
        // Two thirds of the bytes keep the header, and the audio stops in the middle.
        writeFile(cut, bytes.substr(0, bytes.size() * 2 / 3));
        const RunResult r = runTool({cut.string(), (dir / "out.wav").string()}, dir);
        EXPECT_EQ(r.exitCode, 0) << type << ": " << r.err;
        EXPECT_NE(r.err.find("is shorter than its header says"), std::string::npos) << type << ": " << r.err;
        // The whole file is the counter-check: a tool that gave the warning for every file of this
        // type would pass the check above and fail here.
        const RunResult complete = runTool({whole.string(), (dir / "out.wav").string()}, dir);
        EXPECT_EQ(complete.err.find("shorter"), std::string::npos) << type << ": " << complete.err;
    }
    // Uses source.wav, which still has all its audio, so what differs from a normal file is the
    // two sizes.
    writeFile(dir / "streamed.wav", streamedWav(readFile(dir / "source.wav")));
    const RunResult r = runTool({(dir / "streamed.wav").string(), (dir / "out.wav").string()}, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("shorter"), std::string::npos) << r.err;
    int channels = 0, rate = 0;
    // All the frames must be there: the sizes of all ones must be taken neither as a length nor as
    // zero.
    EXPECT_EQ(readWav(dir / "out.wav", channels, rate).size(), 4800u);
}

} // namespace

namespace {

TEST_F(RenderTool, TheSampleFormatIsTheUsersChoiceAsSoxNamesIt)
{
    // What is not given is the input's where it goes with what is given
    // (the demo's is float), as sox keeps it.
    const struct {
        std::vector<std::string> options;
        int input; // the input file's sample format; 0: the demo
        const char* output;
        int format; // 0: refused
        int status;
    } cases[] = {
        {{"-b", "16"}, 0, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
        {{"--bits", "24"}, 0, "out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 0},
        {{"-e", "float"}, 0, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0},
        {{"-e", "floating-point", "-b", "64"}, 0, "out.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 0},
        {{"-b", "8"}, 0, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0},
        {{"-b", "8"}, 0, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 0},
        {{"--encoding=unsigned-integer"}, 0, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0},
        {{"-b", "32"}, 0, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {{"-e", "signed"}, 0, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0},
        {{"-e", "signed"}, SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0},
        {{"-e", "signed-integer"}, SF_FORMAT_PCM_32, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0},
        {{"-e", "signed"}, SF_FORMAT_PCM_16, "out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0},
        {{"-e", "float"}, SF_FORMAT_DOUBLE, "out.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0},
        {{"-e", "float"}, SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0},
        {{"-b", "32"}, SF_FORMAT_PCM_24, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 0},
        {{"-b", "16"}, SF_FORMAT_DOUBLE, "out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
        {{"-e", "float"}, 0, "out.flac", 0, 1},       // FLAC stores integers alone
        {{"-b", "8", "-e", "signed"}, 0, "out.wav", 0, 1},
        {{"-b", "12"}, 0, "out.wav", 0, 2},
        {{"-e", "mu-law"}, 0, "out.wav", 0, 2},
        {{"-b", "16", "--response", "r.svg"}, 0, "", 0, 2}, // no audio output to give a sample format
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        std::string label;
        for (const std::string& o : c.options)
            label += o + " ";
        label += std::string(c.output) + " from " + std::to_string(c.input);
        // A fresh input is written in the sample format of the case, always under the same name.
        // libsndfile converts the float signal to it.
        if (c.input != 0) {
            SF_INFO info{};
            info.channels = 1;
            info.samplerate = 48000;
            info.format = SF_FORMAT_WAV | c.input;
            SNDFILE* file = sf_open((dir / "in.wav").c_str(), SFM_WRITE, &info);
            ASSERT_NE(file, nullptr) << label;
            const std::vector<float> signal = testSignal(4800, 29);
            sf_writef_float(file, signal.data(), static_cast<sf_count_t>(signal.size()));
            sf_close(file);
            args.insert(args.end(), {(dir / "in.wav").string(), (dir / c.output).string()});
        } else if (*c.output != '\0') {
            args.insert(args.end(), {"--demo", (dir / c.output).string()});
        }
        const RunResult r = runTool(args, dir);
        EXPECT_EQ(r.exitCode, c.status) << label << ": " << r.err;
        // The full format is compared, container and sample format together. A format of 0 means
        // that the call must be refused, and then no file may appear.
        if (c.format != 0) {
            int channels = 0, rate = 0, format = 0;
            readWav(dir / c.output, channels, rate, &format);
            EXPECT_EQ(format, c.format) << label;
        } else if (*c.output != '\0') {
            EXPECT_FALSE(fs::exists(dir / c.output)) << label;
        }
        // Many cases share a name such as out.wav. Without the removal, a file from an earlier
        // case would look like output of one that must be refused.
        if (*c.output != '\0')
            fs::remove(dir / c.output);
    }
}

} // namespace

namespace {

TEST_F(RenderTool, AFlacThroughANamedPipeIsRead)
{
    writeWav(dir / "source.wav", 1, 48000, testSignal(4800, 3));
    ASSERT_EQ(runTool({"-q", (dir / "source.wav").string(), (dir / "in.flac").string()}, dir).exitCode, 0);
    // A pipe gives no extension to go by and cannot seek, so the tool has to find the type from
    // the content.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // cat runs in the background because opening a named pipe waits for the other side: in the
    // foreground it would wait for a reader that the shell had not started yet.
    const RunResult r = runProgram("/bin/sh", {"-c", "cat \"$1\" >\"$2\" & \"$0\" -q \"$2\" \"$3\"", tool,
                                               (dir / "in.flac").string(), (dir / "pipe").string(),
                                               (dir / "out.wav").string()},
                                   dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    int channels = 0, rate = 0;
    // Each of the 4800 frames must arrive, including the first bytes, which are needed to
    // recognise the type.
    EXPECT_EQ(readWav(dir / "out.wav", channels, rate).size(), 4800u);
}

} // namespace

namespace {

// A streamed WAV through a pipe, as `ffmpeg -f wav -` sends one: its header
// states no length; read straight through to its end, with no warning.
TEST_F(RenderTool, AStreamedWavThroughAPipeIsReadToItsEnd)
{
    writeWav(dir / "source.wav", 1, 48000, testSignal(48000, 3));
    writeFile(dir / "streamed.wav", streamedWav(readFile(dir / "source.wav")));
    const RunResult r = runProgram("/bin/sh", {"-c", "cat \"$1\" | \"$0\" - \"$2\"", tool,
                                               (dir / "streamed.wav").string(), (dir / "out.wav").string()},
                                   dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Any warning fails this, not just the one about a short file. A header without a length is
    // normal for a stream.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    int channels = 0, rate = 0;
    // 48000 float samples are more than a pipe holds at once, so the tool has to go on reading
    // until cat closes its end.
    EXPECT_EQ(readWav(dir / "out.wav", channels, rate).size(), 48000u);
}

} // namespace

namespace {

// Whether the process holds a descriptor of a file in the folder (the new
// output, nameless until complete).
bool holdsFileIn(pid_t pid, const fs::path& folder)
{
    // Given an error code, the iterator does not throw when the process is already gone. It is
    // then at its end, the loop is skipped and the answer is false.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // A descriptor can be closed between the listing and this call. The link then reads as an
        // empty path, which matches no folder.
        std::error_code ignored;
        const fs::path target = fs::read_symlink(entry.path(), ignored);
        // For a file without a name, Linux still shows the folder it was opened in, so the prefix
        // finds it. The two names left out are those of the child's captured output, which lies in
        // the same folder and would match from the start.
        if (target.string().rfind(folder.string() + "/", 0) == 0 && target.filename() != ".stdout" &&
            target.filename() != ".stderr")
            return true;
    }
    return false;
}

// Killed mid-render, even by SIGKILL, which no handler sees: the new file had
// no name yet, so nothing is left, and the old file is whole.
TEST_F(RenderTool, AKillMidRenderLeavesNothingBehind)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(48000, 3));
    writeFile(dir / "out.wav", "the old file");
    // Unlike in the tests with startHalfFedRender, the library that forces a named temporary file
    // is not loaded here, so even SIGKILL must leave the folder exactly as it was.
    const std::vector<std::string> before = leftovers();
    const std::string wav = readFile(dir / "in.wav");
    ChildSetup piped;
    piped.stdinPipe = true;
    RunningProgram run = startProgram(tool, {"-q", "-", (dir / "out.wav").string()}, dir, piped);
    // Half the file, then nothing: the render waits for the rest with its output open.
    ASSERT_EQ(write(run.stdinFd, wav.data(), wav.size() / 2), static_cast<ssize_t>(wav.size() / 2));
    // Waits up to 10 s for the output to be opened. Killing the tool earlier would pass the checks
    // below without having tested an unfinished file.
    for (int tries = 0; tries < 1000 && !holdsFileIn(run.pid, dir); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(holdsFileIn(run.pid, dir)) << "the render never opened its output";
    kill(run.pid, SIGKILL);
    const RunResult r = run.finish();
    // Confirms that the tool was still at work when the signal came and had not ended by itself.
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(leftovers(), before);
    EXPECT_EQ(readFile(dir / "out.wav"), "the old file");
}

} // namespace
