// A model of the block-edge rule, written apart from the module's code, on
// an engine of its own: what the rule says each edge of a block does, for
// tests to hold every format's output and saved value to.
// - A load made since the last block is taken first, before anything else.
// - A value is mapped, constrained and applied unless it is not a number or
//   is the value already held.
// - From an activation until the first sample has been filtered, an applied
//   value is taken at once, without a glide.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/engine.h"
#include "engine/params.h"

inline const ParamDescriptor& cutoffEntry = parameterInData[parameterCutoff];

class EdgeModel {
public:
    EdgeModel()
    {
        engineInit(engine_);
        engineSetParameter(engine_, parameterCutoff, value_);
    }

    void activate(float sampleRate)
    {
        takeLoad();
        engineSetSampleRate(engine_, sampleRate);
        engineReset(engine_);
        settling_ = true;
    }
    // The history cleared and the glide on its target; changes jump again.
    void reset()
    {
        engineReset(engine_);
        settling_ = true;
    }
    void load(float hz) { loaded_ = static_cast<float>(paramConstrainPlain(cutoffEntry, hz)); }
    float saved() const { return loaded_.value_or(value_); }

    // The block's edges: blockStart(), changes, run(), changes.
    void blockStart() { takeLoad(); }
    void change(double plainHz)
    {
        if (std::isnan(plainHz))
            return;
        const double constrained = paramConstrainPlain(cutoffEntry, plainHz);
        if (constrained == value_)
            return;
        value_ = static_cast<float>(constrained);
        give(value_);
    }
    void changeNormalized(double normalized) { change(paramNormalizedToPlain(cutoffEntry, normalized)); }
    void run(const float* in, float* out, int32_t count)
    {
        if (count <= 0)
            return;
        engineProcess(engine_, in, out, count);
        engineClearNonFiniteHistory(engine_);
        settling_ = false;
    }

private:
    void takeLoad()
    {
        if (!loaded_)
            return;
        value_ = *loaded_;
        give(value_);
        loaded_.reset();
    }
    void give(float hz)
    {
        engineSetParameter(engine_, parameterCutoff, hz);
        if (settling_)
            engineSettle(engine_);
    }

    Engine engine_{};
    float value_ = static_cast<float>(cutoffEntry.plainDefault);
    std::optional<float> loaded_;
    bool settling_ = false;
};

