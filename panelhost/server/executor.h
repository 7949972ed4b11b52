// Where the cockpit's simulation runs: the seam between the cockpit and the
// thread or timer that drives it.
//
// Gauge modules are single-threaded: every call into a module happens in one
// place, the executor's, which runs the cockpit's work (start, ticks of real
// time, finish) and the commands handed to it between ticks, in the order
// given. Two executors exist:
//
//   SimulationThread (sim_thread.h)  a thread of its own that ticks at a steady
//                                    rate; other threads (the HTTP server's)
//                                    hand it jobs and wait for them
//   ExternalTicks (below)            no thread: whoever owns it (the browser's
//                                    Worker, a benchmark) calls tick() from its
//                                    timer and issues commands on the same
//                                    thread, so a job runs at once
//
// Everything else of the cockpit is the same over both.
#pragma once

#include <exception>
#include <functional>
#include <optional>

namespace panelhost::server {

class SimulationExecutor {
public:
    struct Work {
        std::function<void()> start;                      // first, once; may throw
        std::function<void(double real_seconds)> tick;    // real time since the last tick
        std::function<void()> finish;                     // last, in the executor's place
    };

    virtual ~SimulationExecutor() = default;

    // Runs `start` and from then on ticks about `ticks_per_second` times a
    // second. When `start` threw, nothing runs and its message comes back as
    // std::runtime_error.
    virtual void start(int ticks_per_second, Work work) = 0;
    // Ends after the job running now, then runs `finish`; jobs not yet run
    // are dropped (their callers get nothing).
    virtual void stop() = 0;

    // Runs `job` in the executor's place and returns its result (or throws
    // what it threw); nothing when the executor is not running or stopped
    // before the job ran.
    template <class R>
    std::optional<R> call(std::function<R()> job) {
        std::optional<R> result;
        std::exception_ptr error;
        bool ran = run_job([&] {
            try {
                result.emplace(job());
            } catch (...) {   // the caller gets the exception
                error = std::current_exception();
            }
        });
        if (!ran) return std::nullopt;
        if (error) std::rethrow_exception(error);
        return result;
    }

protected:
    // Runs `job` and returns once it ran: true, or false when it was not
    // run (not running, or dropped by stop()). `job` never throws.
    virtual bool run_job(std::function<void()> job) = 0;
};

// An executor without a thread of its own: its owner calls tick() from a
// timer, and every command is run at once on the caller's thread, which must
// be the owner's.
class ExternalTicks final : public SimulationExecutor {
public:
    ~ExternalTicks() override { stop(); }

    void start(int ticks_per_second, Work work) override;
    void stop() override;
    // One tick of `real_seconds` (the time since the last one, as the owner's
    // clock measured it); nothing when not running.
    void tick(double real_seconds);
    bool running() const { return running_; }

protected:
    bool run_job(std::function<void()> job) override;

private:
    Work work_;
    bool running_ = false;
};

} // namespace panelhost::server
