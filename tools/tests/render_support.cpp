/*
 * Provides the plumbing of the render tests: starting the tool, writing and reading audio through
 * libsndfile, a repeatable test signal, and a fresh folder per test. SetUp stores the folder's
 * path in dir, the tests pass it to runTool and to the file helpers, and TearDown deletes it with
 * its contents, so results must be read before a test ends. Sample buffers are interleaved: their
 * size is frames times channels.
 */
#include "tools/tests/render_support.h"

#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

RunResult runTool(const std::vector<std::string>& args, const fs::path& dir) { return runProgram(tool, args, dir); }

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

std::vector<float> readWav(const fs::path& path, int& channels, int& rate, int* format)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    // Read to the end: a stream's header may not know its length.
    std::vector<float> data, chunk(static_cast<size_t>(4096 * info.channels));
    // n counts frames while the buffers count samples: 4096 stereo frames append 8192 floats.
    for (sf_count_t n; (n = sf_readf_float(file, chunk.data(), 4096)) > 0;)
        data.insert(data.end(), chunk.begin(), chunk.begin() + n * info.channels);
    sf_close(file);
    channels = info.channels;
    rate = info.samplerate;
    if (format != nullptr)
        *format = info.format;
    return data;
}

std::vector<float> testSignal(size_t frames, uint32_t seed)
{
    std::vector<float> signal(frames);
    for (size_t n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23, less 1, run from -1 to just under 1: a seed of
        // 0x80000000 gives 0.
        signal[n] = 0.7f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        if (n % 4000 == 100)
            signal[n] = 1.0f;
        // Comes after the impulses, so it wins: with 30011 frames the silence from 15005 wipes the
        // impulse at 16100.
        if (n >= frames / 2 && n < frames / 2 + 3000)
            signal[n] = 0.0f;
    }
    return signal;
}

ChildSetup withFailingIo(std::vector<std::pair<std::string, std::string>> variables, bool stdinPipe)
{
    ChildSetup setup;
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables.emplace_back("LD_PRELOAD", QV_FAILING_IO);
    // AddressSanitizer refuses to start behind another preloaded library unless this check is off.
    variables.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    setup.environment = variables;
    setup.stdinPipe = stdinPipe;
    return setup;
}

void RenderTool::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "qvfx-render-test-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so the real name exists after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
}

void RenderTool::TearDown() { fs::remove_all(dir); }

std::vector<std::string> RenderTool::leftovers() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
