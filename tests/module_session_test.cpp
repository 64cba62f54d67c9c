// One host session with the built module, through its exports only: load,
// entry, factory, both objects, state from component to controller, blocks of
// noise with a cutoff change, state back, release, exit, unload. The output
// must equal the filter engine run directly on the same input, to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "dsp/float_env.h"
#include "host/memory_stream.h"
#include "host/module_loader.h"
#include "host/parameter_changes.h"
#include "host/plugin_instance.h"
#include "tests/support/test_support.h"

namespace {

constexpr int32_t blockSize = 512;
constexpr int blockCount = 12;

// A cutoff change the host sends with one block: the point at offset 0 is
// taken before the block, the last point after it when it lies later.
struct BlockChange {
    int block;
    std::vector<std::pair<int32_t, ParamValue>> points;
};

const BlockChange changes[] = {
    {3, {{0, 0.25}}},
    {7, {{17, 0.6}, {300, 0.8}}},
};

// The engine as the component drives it: default cutoff, bound to the rate,
// reset at activation, flush-to-zero and denormals-are-zero while filtering.
std::vector<float> engineReference(const std::vector<float>& input)
{
    Engine engine;
    engineInit(engine);
    engineSetParameter(engine, parameterCutoff, static_cast<float>(parameterInData[parameterCutoff].plainDefault));
    engineSetSampleRate(engine, 48000.0f);
    engineReset(engine);
    std::vector<float> output(input.size());
    const FloatControl saved = enterFloatBlockMode();
    for (int b = 0; b < blockCount; ++b) {
        const BlockChange* change = nullptr;
        for (const BlockChange& c : changes)
            if (c.block == b)
                change = &c;
        if (change != nullptr && change->points.front().first == 0)
            engineSetParameter(engine, parameterCutoff, cutoffOf(change->points.front().second));
        engineProcess(engine, &input[b * blockSize], &output[b * blockSize], blockSize);
        if (change != nullptr && change->points.back().first > 0)
            engineSetParameter(engine, parameterCutoff, cutoffOf(change->points.back().second));
    }
    leaveFloatBlockMode(saved);
    return output;
}

uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(ModuleSession, AHostSessionFiltersAsTheEngineDoes)
{
    LoadedModule module;
    ASSERT_TRUE(module.load(QV_MODULE_FILE)) << module.error();
    IPluginFactory3* factory = module.factory();
    PClassInfo controllerClass{};
    ASSERT_EQ(factory->lpVtbl->factory2.factory.getClassInfo(factory, 1, &controllerClass), kResultOk);

    PluginInstance plugin(factory);
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.createController());
    IComponent* component = plugin.component();
    IEditController* controller = plugin.controller();
    TUID controllerCid{};
    ASSERT_EQ(component->lpVtbl->getControllerClassId(component, controllerCid), kResultOk);
    EXPECT_EQ(std::memcmp(controllerCid, controllerClass.cid, sizeof controllerCid), 0);

    MemoryStream saved;
    ASSERT_EQ(component->lpVtbl->getState(component, saved.stream()), kResultOk);
    MemoryStream handedOver(saved.bytes);
    ASSERT_EQ(controller->lpVtbl->setComponentState(controller, handedOver.stream()), kResultOk);
    const ParamDescriptor& entry = parameterInData[parameterCutoff];
    EXPECT_EQ(controller->lpVtbl->getParamNormalized(controller, cutoffId),
              paramPlainToNormalized(entry, entry.plainDefault));

    ASSERT_TRUE(plugin.activate(48000));
    const std::vector<float> input = noise(blockCount * blockSize);
    std::vector<float> output(input.size());
    for (int b = 0; b < blockCount; ++b) {
        ParameterChanges queues;
        for (const BlockChange& c : changes)
            if (c.block == b)
                queues.add(cutoffId, c.points);
        ASSERT_EQ(plugin.process(&input[b * blockSize], &output[b * blockSize], blockSize, queues.changes()),
                  kResultOk);
    }

    const std::vector<float> expected = engineReference(input);
    size_t firstDifference = 0;
    while (firstDifference < output.size() && bitsOf(output[firstDifference]) == bitsOf(expected[firstDifference]))
        ++firstDifference;
    EXPECT_EQ(firstDifference, output.size()) << "first differing sample " << firstDifference;

    float cutoff = 0;
    ASSERT_EQ(plugin.getState(&cutoff), kResultOk);
    EXPECT_EQ(bitsOf(cutoff), bitsOf(cutoffOf(0.8)));

    EXPECT_EQ(plugin.deactivate(), kResultOk);
    plugin.release();
    module.unload();
    EXPECT_FALSE(module.loaded());
}

} // namespace
