// qvfx-render, run as a user runs it: audio through the tool against the
// engine run directly, channels, automation, --info, --response, and every
// kind of bad input.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/params.h"
#include "float_env.h"
#include "json_reader.h"
#include "module_loader.h"

namespace fs = std::filesystem;

namespace {

const std::string tool = QV_RENDER_TOOL;
const std::string bundle = QV_BUNDLE;
const std::string otherBundle = QV_OTHER_BUNDLE;

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs the tool with the arguments; stdout and stderr go through files.
RunResult runTool(const std::vector<std::string>& args, const fs::path& dir)
{
    const fs::path outFile = dir / ".stdout", errFile = dir / ".stderr";
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr))
            _exit(127);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    fs::remove(outFile);
    fs::remove(errFile);
    return result;
}

void writeWav(const fs::path& path, int channels, int rate, const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels),
              static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(file);
}

std::vector<float> readWav(const fs::path& path, int& channels, int& rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<float> data(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, data.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    rate = info.samplerate;
    return data;
}

// Noise with impulses and a stretch of silence (where the history decays
// towards denormals): deterministic for a seed.
std::vector<float> testSignal(size_t frames, uint32_t seed)
{
    std::vector<float> signal(frames);
    for (size_t n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        signal[n] = 0.7f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        if (n % 4000 == 100)
            signal[n] = 1.0f;
        if (n >= frames / 2 && n < frames / 2 + 3000)
            signal[n] = 0.0f;
    }
    return signal;
}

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
    engineSetParameter(engine, 0, 1000.0f);
    engineSetSampleRate(engine, static_cast<float>(rate));
    engineReset(engine);
    float current = static_cast<float>(paramConstrainPlain(cutoff, static_cast<float>(startHz)));
    engineSetParameter(engine, 0, current);
    engineSetSampleRate(engine, static_cast<float>(rate));
    engineReset(engine);
    auto apply = [&](double hz) {
        const double plain =
            paramConstrainPlain(cutoff, paramNormalizedToPlain(cutoff, paramPlainToNormalized(cutoff, hz)));
        if (plain == static_cast<double>(current))
            return;
        current = static_cast<float>(plain);
        engineSetParameter(engine, 0, current);
    };

    std::vector<float> output(input.size());
    const FloatControl saved = enterFloatBlockMode(); // as in the process call
    size_t next = 0;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block)) {
        const size_t count = std::min(static_cast<size_t>(block), input.size() - start);
        std::vector<Point> inBlock;
        while (next < points.size() && points[next].sample < static_cast<int64_t>(start + count))
            inBlock.push_back(points[next++]);
        // Of the points on the block's first sample, the last one counts.
        const Point* atStart = nullptr;
        for (const Point& p : inBlock)
            if (p.sample == static_cast<int64_t>(start))
                atStart = &p;
        if (atStart != nullptr)
            apply(atStart->hz);
        engineProcess(engine, input.data() + start, output.data() + start, static_cast<int32_t>(count));
        if (!inBlock.empty() && inBlock.back().sample > static_cast<int64_t>(start))
            apply(inBlock.back().hz);
    }
    leaveFloatBlockMode(saved);
    return output;
}

// Bit patterns equal, with the first difference named.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], sizeof(float)) != 0) {
            FAIL() << what << ": sample " << i << " is " << actual[i] << ", the engine gives " << expected[i];
            return;
        }
}

std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int channel)
{
    std::vector<float> out;
    for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += static_cast<size_t>(channels))
        out.push_back(interleaved[i]);
    return out;
}

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qvfx-render-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Files the tool left in the folder, its temporary ones included.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(RenderTool, MonoFileEqualsTheEngineToTheBit)
{
    struct Case {
        double cutoff;
        int block;
        int rate;
    };
    for (const Case c : {Case{1000, 512, 48000}, Case{3000, 64, 44100}, Case{20, 1, 96000}, Case{20000, 4096, 48000}}) {
        const std::string label = std::to_string(c.cutoff) + " Hz, block " + std::to_string(c.block);
        const std::vector<float> input = testSignal(30011, 7);
        writeWav(dir / "in.wav", 1, c.rate, input);
        const RunResult r = runTool({"--bundle", bundle, "--cutoff", std::to_string(c.cutoff), "--block",
                                     std::to_string(c.block), (dir / "in.wav").string(), (dir / "out.wav").string()},
                                    dir);
        ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        int channels = 0, rate = 0;
        const std::vector<float> output = readWav(dir / "out.wav", channels, rate);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(rate, c.rate);
        expectSameBits(output, engineRender(input, c.rate, c.block, c.cutoff, {}), label);
    }
}

TEST_F(RenderTool, StereoChannelsAreFilteredIndependently)
{
    const std::vector<float> left = testSignal(20000, 1), right = testSignal(20000, 99);
    std::vector<float> interleaved;
    for (size_t i = 0; i < left.size(); ++i) {
        interleaved.push_back(left[i]);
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
    expectSameBits(channelOf(output, 2, 0), engineRender(channelOf(interleaved, 2, 0), 48000, 512, 700, {}), "left");
    expectSameBits(channelOf(output, 2, 1), engineRender(channelOf(interleaved, 2, 1), 48000, 512, 700, {}), "right");
}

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
    early[1].sample = 256;
    EXPECT_NE(output, engineRender(input, 48000, 256, 500, early));
}

TEST_F(RenderTool, InfoIsJsonThatMatchesTheFactoryAndTheBundlesModuleInfo)
{
    const RunResult r = runTool({"--bundle", bundle, "--info"}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json info;
    std::string error;
    ASSERT_TRUE(parseJson(r.out, info, error)) << error << "\n" << r.out;

    LoadedModule module;
    ASSERT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
    IPluginFactory3* factory = module.factory();
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory->lpVtbl->factory2.factory.getFactoryInfo(factory, &factoryInfo), kResultOk);
    EXPECT_EQ(info["Name"].text, "qvfx_hipass");
    EXPECT_EQ(info["Version"].text, "1.3.0.1");
    EXPECT_EQ(info["Factory Info"]["Vendor"].text, factoryInfo.vendor);
    EXPECT_EQ(info["Factory Info"]["URL"].text, factoryInfo.url);
    EXPECT_EQ(info["Factory Info"]["E-Mail"].text, factoryInfo.email);
    EXPECT_TRUE(info["Factory Info"]["Flags"]["Unicode"].boolean);
    EXPECT_FALSE(info["Factory Info"]["Flags"]["Classes Discardable"].boolean);
    EXPECT_FALSE(info["Factory Info"]["Flags"]["Component Non Discardable"].boolean);

    const Json& classes = info["Classes"];
    ASSERT_EQ(classes.items.size(), static_cast<size_t>(factory->lpVtbl->factory2.factory.countClasses(factory)));
    const char* cids[] = {"5C94DE6C3D3A4BF68201F01CE6474478", "4836F8E156DA4D33B3254F41BC310909"};
    for (int32_t i = 0; i < 2; ++i) {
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
        EXPECT_EQ(std::u16string(j["SDKVersion"].text.begin(), j["SDKVersion"].text.end()),
                  std::u16string(w.sdkVersion));
        EXPECT_EQ(j["Class Flags"].number, c.classFlags);
        EXPECT_EQ(j["Cardinality"].number, c.cardinality);
        EXPECT_EQ(j["Snapshots"].kind, Json::Array);
        EXPECT_TRUE(j["Snapshots"].items.empty());
    }
    ASSERT_EQ(classes.items[0]["Sub Categories"].items.size(), 2u);
    EXPECT_EQ(classes.items[0]["Sub Categories"].items[0].text, "Fx");
    EXPECT_EQ(classes.items[0]["Sub Categories"].items[1].text, "Filter");
    EXPECT_FALSE(classes.items[1].has("Sub Categories"));

    const Json& parameters = info["Parameters"];
    ASSERT_EQ(parameters.items.size(), 1u);
    const Json& cutoff = parameters.items[0];
    EXPECT_EQ(cutoff["ID"].number, 1784049613.0);
    EXPECT_EQ(cutoff["Title"].text, "Cutoff");
    EXPECT_EQ(cutoff["Units"].text, "Hz");
    EXPECT_EQ(cutoff["Default Normalized"].number, 0.5663233347786729);
    EXPECT_EQ(cutoff["Default Text"].text, "999.99");
    EXPECT_EQ(cutoff["Minimum Plain"].number, 20.0);
    EXPECT_NEAR(cutoff["Maximum Plain"].number, 20000.0, 1e-9);
    EXPECT_EQ(cutoff["Flags"].number, 1.0);

    // The bundle's moduleinfo.json is the same description without the parameters.
    Json moduleInfo;
    ASSERT_TRUE(parseJson(readFile(bundle + "/Contents/Resources/moduleinfo.json"), moduleInfo, error)) << error;
    Json withoutParameters = info;
    withoutParameters.members.pop_back();
    EXPECT_EQ(withoutParameters.members.size(), moduleInfo.members.size());
    for (size_t i = 0; i < moduleInfo.members.size(); ++i)
        EXPECT_EQ(moduleInfo.members[i].first, info.members[i].first);
    EXPECT_EQ(moduleInfo["Classes"].items.size(), 2u);
    EXPECT_EQ(moduleInfo["Classes"].items[1]["CID"].text, cids[1]);
}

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
        EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n") << label;

        // Points: frequency, measured dB, ideal dB; find the -3 dB crossing.
        std::istringstream lines(r.out);
        std::string line;
        std::vector<std::pair<double, double>> points;
        while (std::getline(lines, line))
            if (!line.empty() && line[0] != '#') {
                double f = 0, db = 0, ideal = 0;
                std::istringstream(line) >> f >> db >> ideal;
                points.emplace_back(f, db);
            }
        ASSERT_GT(points.size(), 50u) << label;
        double crossing = std::nan("");
        for (size_t i = 1; i < points.size() && std::isnan(crossing); ++i)
            if (points[i - 1].second < -3.0103 && points[i].second >= -3.0103) {
                const double t = (-3.0103 - points[i - 1].second) / (points[i].second - points[i - 1].second);
                crossing = points[i - 1].first * std::pow(points[i].first / points[i - 1].first, t);
            }
        EXPECT_NEAR(crossing / c.cutoff, 1.0, 0.02) << label << ": -3 dB at " << crossing << " Hz";
    }
}

TEST_F(RenderTool, DemoWithoutInputWritesTheFilteredDemoSignal)
{
    const RunResult r = runTool({"--bundle", bundle, "--demo", (dir / "demo.wav").string()}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int channels = 0, rate = 0;
    const std::vector<float> output = readWav(dir / "demo.wav", channels, rate);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(output.size(), static_cast<size_t>(4.5 * 48000));
    EXPECT_EQ(leftovers(), std::vector<std::string>{"demo.wav"});
}

TEST_F(RenderTool, BadInputGetsOneLineAndNoOutput)
{
    writeWav(dir / "in.wav", 1, 48000, testSignal(1000, 5));
    writeFile(dir / "text.wav", "this is not audio\n");
    writeFile(dir / "bad.txt", "0 500\nhalf 1000\n");
    writeFile(dir / "backwards.txt", "1 500\n0.5 1000\n");
    writeFile(dir / "range.txt", "0 50000\n");
    fs::create_directory(dir / "folder.wav");
    fs::create_directory(dir / "empty.vst3");
    const std::string in = (dir / "in.wav").string(), out = (dir / "out.wav").string();
    const std::string d = dir.string() + "/";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{d + "missing.wav", out}, "missing.wav: No such file or directory"},
        {{d + "folder.wav", out}, "is a directory"},
        {{d + "text.wav", out}, "not an audio file"},
        {{"--cutoff", "abc", in, out}, "bad --cutoff value 'abc'"},
        {{"--cutoff", "19.9", in, out}, "bad --cutoff value"},
        {{"--cutoff", "nan", in, out}, "bad --cutoff value"},
        {{"--cutoff", "1e9", "--demo", out}, "bad --cutoff value"},
        {{"--block", "0", in, out}, "bad --block value"},
        {{"--block", "64k", in, out}, "bad --block value"},
        {{"--block", "99999999999999999999", in, out}, "bad --block value"},
        {{"--rate", "100", "--demo", out}, "bad --rate value"},
        {{"--cutoff", "500", "--automate", d + "bad.txt", in, out}, "either --cutoff or --automate"},
        {{"--automate", d + "missing.txt", in, out}, "missing.txt: No such file"},
        {{"--automate", d + "bad.txt", in, out}, "bad.txt: line 2: expected"},
        {{"--automate", d + "backwards.txt", in, out}, "must not decrease"},
        {{"--automate", d + "range.txt", in, out}, "from 20 to 20000 Hz"},
        {{"--bundle", d + "empty.vst3", in, out}, "not a VST 3 bundle"},
        {{"--bundle", in, in, out}, "not a VST 3 bundle"},
        {{"--bundle", otherBundle, in, out}, "does not offer the qvfx_hipass processor and controller classes"},
        {{"--bundle", otherBundle, "--demo", out}, "does not offer"},
        {{"--frobnicate", in, out}, "unknown option --frobnicate"},
        {{in}, "missing the output file"},
        {{"--cutoff"}, "--cutoff needs a value"},
        {{in, d + "nowhere/out.wav"}, "cannot create"},
        {{"--response", d + "nowhere/r.svg"}, "cannot create"},
    };
    if (geteuid() != 0) { // root reads everything
        writeWav(dir / "locked.wav", 1, 48000, testSignal(100, 1));
        fs::permissions(dir / "locked.wav", fs::perms::none);
        cases.push_back({{d + "locked.wav", out}, "cannot read"});
    }
    const std::vector<std::string> before = leftovers();
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--bundle") == args.end())
            args.insert(args.begin(), {"--bundle", bundle});
        const RunResult r = runTool(args, dir);
        EXPECT_NE(r.exitCode, 0) << label;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": " << r.err;
        EXPECT_TRUE(!r.err.empty() && r.err.back() == '\n') << label;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << label << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qvfx-render: ", 0), 0u) << label << ": " << r.err;
        EXPECT_EQ(leftovers(), before) << label;
    }
}

} // namespace
