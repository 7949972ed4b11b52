// A frame of the flight management gauge makes no heap allocation: this test
// binary counts every allocation of the process (the global operator new and
// the C allocator) and runs frames of an executed route being flown: guidance
// frames, once-a-second frames, a waypoint passed, the end of the route, on
// every page family that shows the route.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "bench/fmc_frame/frame_setup.h"

// Every allocation of a glibc process reaches malloc, calloc or realloc
// (operator new included), so these three are replaced by counting ones.
// Under the address sanitizer the sanitizer owns the allocator and nothing
// is counted.
#if defined(__SANITIZE_ADDRESS__)
#define COUNTING_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COUNTING_ALLOCATIONS 0
#endif
#endif
#if !defined(COUNTING_ALLOCATIONS) && defined(__GLIBC__)
#define COUNTING_ALLOCATIONS 1
#endif
#ifndef COUNTING_ALLOCATIONS
#define COUNTING_ALLOCATIONS 0
#endif

namespace {
std::atomic<long> allocations{0};
}

#if COUNTING_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
    ++allocations;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    ++allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    ++allocations;
    return __libc_realloc(p, n);
}
}
#endif

namespace {

using frame_setup::run_frame;
using frame_setup::set_position;

TEST(FrameAllocation, FlyingTheRouteAllocatesNothing) {
    if (!COUNTING_ALLOCATIONS) GTEST_SKIP() << "allocations are counted only with the C library's own allocator";
    frame_setup::prepare();
    run_frame(0);   // anything done once, before counting

    const int pages[] = {PAGE_LEGS_FIRST, PAGE_PROGRESS, PAGE_POS_REF, PAGE_ROUTE, PAGE_LEGS_FIRST + 1};
    long before = allocations.load();
    unsigned long long events_before = frame_setup::quiet_host.key_events;
    int seconds = 0;
    for (int page : pages) {
        fmc.current_page = page;
        for (int f = 0; f < 40; ++f) run_frame(f % 18 == 0 ? ++seconds : seconds);
    }
    // Over the active waypoint: sequenced, the next leg measured, PROGRESS refreshed.
    const auto& active = frame_setup::ROUTE[fmc.route_first];
    set_position(active.lat, active.lon, 20000.0);
    run_frame(++seconds);
    int passed_to = fmc.route_first;
    // Over the destination: the route ends.
    fmc.route_first = frame_setup::ROUTE_LAST;
    const auto& last = frame_setup::ROUTE[frame_setup::ROUTE_LAST];
    set_position(last.lat, last.lon, 4000.0);
    run_frame(++seconds);
    run_frame(++seconds);
    long made = allocations.load() - before;

    EXPECT_EQ(passed_to, 3);
    EXPECT_EQ(fmc.route_active, 0);
    EXPECT_GT(frame_setup::quiet_host.key_events, events_before);
    EXPECT_EQ(made, 0);

    // The counter does count: a string of this size lives on the heap.
    long probe = allocations.load();
    static std::string* volatile kept;
    kept = new std::string(100, 'x');
    delete kept;
    EXPECT_GT(allocations.load(), probe);
}

} // namespace
