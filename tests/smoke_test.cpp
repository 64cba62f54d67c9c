/*
 * Filters a unit impulse in place, then checks the first output sample and the saved state.
 */
#include <gtest/gtest.h>

#include "host/plugin_instance.h"

extern "C" IPluginFactory3* GetPluginFactory();

TEST(Smoke, FiltersABlockThroughTheFunctionTables)
{
    PluginInstance plugin(GetPluginFactory());
    ASSERT_TRUE(plugin.create());
    ASSERT_TRUE(plugin.createController());
    ASSERT_TRUE(plugin.activate(48000));
    float block[3] = {1, 0, 0};
    ASSERT_EQ(plugin.process(block, block, 3), kResultOk);
    EXPECT_FLOAT_EQ(block[0], 0.93866068f);
    float saved = 0;
    ASSERT_EQ(plugin.getState(&saved), kResultOk);
    // No load or parameter change came before, so the save returns the default.
    EXPECT_EQ(saved, 1000.0f);
}
