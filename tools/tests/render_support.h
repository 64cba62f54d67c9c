// What the tests of qvfx-render share: the tool, its bundle, a folder of
// their own, and audio files to feed it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tools/tests/run_program.h"

inline const std::string tool = QV_RENDER_TOOL;
inline const std::string bundle = QV_BUNDLE;

void writeFile(const std::filesystem::path& path, const std::string& text);

// Runs the tool with the arguments; stdout and stderr go through files.
RunResult runTool(const std::vector<std::string>& args, const std::filesystem::path& dir);

// A float WAV of the interleaved samples.
void writeWav(const std::filesystem::path& path, int channels, int rate, const std::vector<float>& interleaved);
// Every frame, interleaved; empty when the file cannot be read.
std::vector<float> readWav(const std::filesystem::path& path, int& channels, int& rate, int* format = nullptr);

// Noise with impulses and a stretch of silence (where the history decays
// towards denormals): deterministic for a seed.
std::vector<float> testSignal(size_t frames, uint32_t seed);

// The tool with the failing disk (tools/tests/failing_io.cpp) preloaded, set
// by the variables given.
ChildSetup withFailingIo(std::vector<std::pair<std::string, std::string>> variables, bool stdinPipe = false);

// A folder of the test's own, removed after it.
class RenderTool : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Files the tool left in the folder, its temporary ones included, sorted.
    std::vector<std::string> leftovers() const;

    std::filesystem::path dir;
};
