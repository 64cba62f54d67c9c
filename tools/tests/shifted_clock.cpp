// Another day for the tests, preloaded into qvfx-render: the wall clock runs
// QV_CLOCK_SHIFT seconds ahead (time, gettimeofday, clock_gettime of the
// real-time clock), so that a render made "later" shows whether anything of
// the moment reaches its bytes. The other clocks are left alone.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>

namespace {

time_t shift()
{
    const char* text = std::getenv("QV_CLOCK_SHIFT");
    return text != nullptr ? static_cast<time_t>(std::atoll(text)) : 0;
}

template <class Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now)
{
    static const auto real = next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    const int result = real(clock, now);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE))
        now->tv_sec += shift();
    return result;
}

extern "C" int gettimeofday(struct timeval* now, void* zone)
{
    static const auto real = next<int (*)(struct timeval*, void*)>("gettimeofday");
    const int result = real(now, zone);
    if (result == 0)
        now->tv_sec += shift();
    return result;
}

extern "C" time_t time(time_t* now)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    if (now != nullptr)
        *now = tv.tv_sec;
    return tv.tv_sec;
}
