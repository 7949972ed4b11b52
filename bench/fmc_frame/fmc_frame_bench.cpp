// Cost of one frame of the flight management gauge with an executed route:
// update() plus all sixteen screen-line callbacks, as the host runs them 18
// times a second. Two figures:
//   - an ordinary frame (the clock's seconds unchanged: guidance only), and
//   - a frame in which a second has passed (the leg from the aircraft is
//     measured again and the progress lines are refreshed as well),
// each the median of several runs of many frames, in nanoseconds per frame.
// The target is at most 10 microseconds per frame.
//
// Usage: fmc_frame_bench [frames per run]   (default 200000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame_setup.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RUNS = 9;
constexpr double TARGET_NS = 10000.0;

// Nanoseconds per frame over `frames` frames; `seconds_pass` moves the clock's
// seconds on by one every frame (wrapping 0..58 so that every frame counts).
double time_frames(int frames, bool seconds_pass) {
    frame_setup::prepare();
    int seconds = 0;
    auto start = Clock::now();
    for (int i = 0; i < frames; ++i) {
        if (seconds_pass) seconds = seconds == 58 ? 0 : seconds + 1;
        frame_setup::run_frame(seconds);
    }
    auto ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return ns / frames;
}

double median_ns(int frames, bool seconds_pass) {
    std::vector<double> runs;
    for (int r = 0; r < RUNS; ++r) runs.push_back(time_frames(frames, seconds_pass));
    std::sort(runs.begin(), runs.end());
    return runs[RUNS / 2];
}

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (frames < 1) frames = 1;
    double ordinary = median_ns(frames, false);
    double with_second = median_ns(frames, true);
    std::printf("FMC frame (update + 16 line callbacks), executed route, median of %d runs of %d frames:\n", RUNS,
                frames);
    std::printf("  ordinary frame            %8.0f ns\n", ordinary);
    std::printf("  frame with a second's work %7.0f ns\n", with_second);
    std::printf("  per simulated second (17 + 1 frames) %8.0f ns\n", 17 * ordinary + with_second);
    std::printf("  target: at most %.0f ns per frame: %s\n", TARGET_NS,
                std::max(ordinary, with_second) <= TARGET_NS ? "met" : "NOT met");
    std::printf("  key events sent %llu, variable reads %llu\n",
                static_cast<unsigned long long>(frame_setup::quiet_host.key_events),
                static_cast<unsigned long long>(frame_setup::quiet_host.variable_reads));
    return 0;
}
