#include <gtest/gtest.h>

#include "abi/factory.h"
#include "abi/processor.h"
#include "ids.h"

extern "C" IPluginFactory3* GetPluginFactory();

TEST(Smoke, CreatesAndReleasesComponent)
{
    IPluginFactory3* f = GetPluginFactory();
    void* obj = nullptr;
    ASSERT_EQ(f->lpVtbl->factory2.factory.createInstance(f, dataPluginCID.data(), Steinberg_Vst_IComponent_iid.data(), &obj), kResultOk);
    auto* c = static_cast<IComponent*>(obj);
    EXPECT_EQ(c->lpVtbl->base.initialize(c, reinterpret_cast<FUnknown*>(f)), kResultOk);
    EXPECT_EQ(c->lpVtbl->base.unknown.release(c), 0u);
}
