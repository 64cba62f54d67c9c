// Host side: an LV2 bundle loaded as a host loads it (the module its
// manifest.ttl names, lv2_descriptor) and one instance run block by block,
// its control port written before each run. The bundle's description is read
// only as far as qvfx-lv2-description writes it (the binary, and each
// port's index beside its symbol), not as general Turtle.
#pragma once

#include <cstdint>
#include <lv2/core/lv2.h>
#include <string>

class Lv2Module {
public:
    Lv2Module() = default;
    Lv2Module(const Lv2Module&) = delete;
    Lv2Module& operator=(const Lv2Module&) = delete;
    ~Lv2Module() { unload(); }

    // False with a one-line reason in error(): no description, no module,
    // no descriptor or ports other than the filter's.
    bool load(const std::string& bundleDir);
    void unload();

    const LV2_Descriptor* descriptor() const { return descriptor_; }
    const std::string& bundle() const { return bundle_; } // with a trailing separator
    uint32_t inputPort() const { return input_; }
    uint32_t outputPort() const { return output_; }
    uint32_t cutoffPort() const { return cutoff_; }
    const std::string& error() const { return error_; }

private:
    void* library_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
    std::string bundle_;
    uint32_t input_ = 0;
    uint32_t output_ = 0;
    uint32_t cutoff_ = 0;
    std::string error_;
};

class Lv2Instance {
public:
    explicit Lv2Instance(const Lv2Module& module) : module_(module) {}
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;
    ~Lv2Instance() { release(); }

    // instantiate at the rate (an instance's rate is fixed), then activate.
    bool start(double sampleRate);
    // deactivate and activate again: the filter starts afresh on the port's value.
    void restart();
    // deactivate and cleanup.
    void release();

    // The control port holds cutoffHz from this block on; in may equal out.
    void run(const float* in, float* out, uint32_t frames, float cutoffHz);

private:
    const Lv2Module& module_;
    LV2_Handle handle_ = nullptr;
    float cutoffHz_ = 0.0f; // the control port's memory, the host's
};
