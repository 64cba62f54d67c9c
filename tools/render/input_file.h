// An audio input as qvfx-render reads it: a file by name, standard input
// ("-"), or a named pipe; checked before libsndfile gets it, read with every
// read checked (a failing disk is an error, not the end), and told apart
// from what its header promised (a truncated file is said to be one).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "tools/render/pipe_input.h"
#include "tools/render/render_pipeline.h"
#include "tools/render/stated_length.h"

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // False with a one-line reason that names the input.
    bool open(const std::string& path, std::string& error);
    const SF_INFO& info() const { return info_; }
    // As messages name it: the path, or "standard input".
    const std::string& name() const { return name_; }
    // The frames to expect, 0 where the length shows only at the end (a stream).
    int64_t expectedFrames() const { return pipe_.streamed() ? 0 : info_.frames; }
    // The most frames it can bring: a file's, or the length a stream's header
    // states (libsndfile reads no further); 0 when nothing bounds it.
    int64_t framesAtMost() const;
    // Reads frames as floats; below 0 on a failed read, whose reason whyFailed() gives.
    ReadFrames reader();
    // Why a render of it failed: the failed read, if one did, else renderError.
    std::string whyFailed(const std::string& renderError) const;
    // After the last read: a warning that fewer frames were found than the
    // header states, or "".
    std::string shortfall(int64_t framesRead) const;

private:
    bool endsAtWavCap() const;

    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    std::string name_;
    // Declared before the reader's use, which it outlives.
    PipeInput pipe_;
    std::vector<unsigned char> head_;
    StatedLength stated_; // what the header promises
    std::string readFailure_;
    int64_t framesRead_ = 0;
};
