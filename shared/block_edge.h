// The block-edge rule, as every binding and qvfx-render apply it to one
// parameter's changes in a block, listed in time order:
// - before the block's first sample the last change at time 0 takes effect;
// - after its last sample the last change, if it lies later than time 0;
// - all others are passed over.
// The lists differ by format (a VST 3 queue holds one parameter's points, a
// CLAP list every event of the block, a host's own list its points); each
// binding reaches its entries through its own calls, and these find the two.
#pragma once

#include <cstdint>

// The first index from which `beyond(i)` holds, in a list where it holds
// from some index on to the end, or `count` where it holds nowhere; by
// halving, so a list that claims 2^32 - 1 entries costs 32 calls.
template <class Beyond>
uint64_t firstBeyond(uint64_t count, Beyond beyond)
{
    uint64_t low = 0, high = count;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (beyond(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// The rule on a host's own list of (time, value) points in time order: the
// value this edge takes, or false where it takes none.
template <class Points>
bool edgeValueOf(const Points& points, bool blockStart, double* value)
{
    if (blockStart) {
        const uint64_t atZero = firstBeyond(points.size(), [&](uint64_t i) { return points[i].first != 0; });
        if (atZero > 0)
            *value = points[atZero - 1].second;
        return atZero > 0;
    }
    if (points.empty() || points.back().first <= 0)
        return false;
    *value = points.back().second;
    return true;
}
