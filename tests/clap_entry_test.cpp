// The CLAP entry, its code linked in: init counts, keeps the path the first
// one gave until the last deinit, and a deinit without an init does nothing.
#include <gtest/gtest.h>

#include "clap/clap_plugin.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

TEST(ClapEntry, RepeatedInitsKeepTheFirstPathUntilTheLastDeinit)
{
    clap_entry.deinit(); // matches no init: nothing happens
    EXPECT_EQ(clapModulePath(), nullptr);
    EXPECT_FALSE(clap_entry.init(nullptr));
    ASSERT_TRUE(clap_entry.init("/plugins/qvfx_hipass.clap"));
    ASSERT_TRUE(clap_entry.init("/wrapper/qvfx_hipass.clap")); // a wrapper loading the same file
    EXPECT_STREQ(clapModulePath(), "/plugins/qvfx_hipass.clap");
    clap_entry.deinit();
    EXPECT_STREQ(clapModulePath(), "/plugins/qvfx_hipass.clap");
    clap_entry.deinit();
    EXPECT_EQ(clapModulePath(), nullptr);
    clap_entry.deinit();
    ASSERT_TRUE(clap_entry.init("/again/qvfx_hipass.clap")); // loaded again after the last deinit
    EXPECT_STREQ(clapModulePath(), "/again/qvfx_hipass.clap");
    clap_entry.deinit();
}

} // namespace
