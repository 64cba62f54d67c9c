// A library that does fuse a multiply-add, where the processor can: the fused
// multiply-add check must refuse it.
#if defined(__x86_64__)
#define QV_FMA_TARGET __attribute__((target("fma")))
#else
#define QV_FMA_TARGET
#endif

extern "C" QV_FMA_TARGET __attribute__((visibility("default"))) float qvFusedProbe(float a, float b, float c)
{
    return a * b + c;
}
