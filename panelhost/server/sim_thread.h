// The cockpit's simulation thread and its command queue.
//
// Gauge modules are single-threaded: every call into a module happens on this
// one thread. Other threads (the HTTP handlers) never touch what the thread
// owns; they hand it jobs, which it runs between ticks in the order given,
// and wait for their results. Between jobs the thread ticks at a steady rate
// of real time; a tick that falls behind (a long job) is not raced to catch
// up.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace panelhost::server {

class SimulationThread {
public:
    struct Work {
        std::function<void()> start;                      // first, once; may throw
        std::function<void(double real_seconds)> tick;    // real time since the last tick
        std::function<void()> finish;                     // last, on the thread
    };

    ~SimulationThread();   // stops

    // Starts the thread and waits until `start` has run. When it threw, the
    // thread ends and its message comes back as std::runtime_error.
    void start(int ticks_per_second, Work work);
    // Ends the thread after the job it is running; jobs still queued are
    // dropped (their callers get nothing).
    void stop();

    // Runs `job` on the thread and returns its result (or throws what it
    // threw); nothing when the thread is not running or stopped before the
    // job ran.
    template <class R>
    std::optional<R> call(std::function<R()> job) {
        auto promise = std::make_shared<std::promise<R>>();
        auto result = promise->get_future();
        bool queued = enqueue([promise, job = std::move(job)] {
            try {
                promise->set_value(job());
            } catch (...) {   // the caller gets the exception
                promise->set_exception(std::current_exception());
            }
        });
        if (!queued) return std::nullopt;
        try {
            return result.get();
        } catch (const std::future_error&) {   // dropped: stopped first
            return std::nullopt;
        }
    }

private:
    bool enqueue(std::function<void()> job);
    void run(int ticks_per_second);

    Work work_;
    std::mutex mutex_;
    std::condition_variable wake_;      // a job or stop for the thread; start done
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;              // started and not stopping
    bool start_done_ = false;
    std::string start_error_;
    std::thread thread_;
};

} // namespace panelhost::server
