// The simulation thread's loop, and the executor without a thread; see
// executor.h and sim_thread.h.
#include "panelhost/server/sim_thread.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

namespace panelhost::server {

SimulationThread::~SimulationThread() { stop(); }

// Runs `run` on a new thread, then blocks until that thread has run `work_.start`. If `start`
// threw, its message is thrown again here, so a failed start reaches the caller as an exception.
void SimulationThread::start(int ticks_per_second, Work work) {
    work_ = std::move(work);
    thread_ = std::thread([this, ticks_per_second] { run(ticks_per_second); });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return start_done_; });
    if (!start_error_.empty()) {
        std::string error = start_error_;
        lock.unlock();
        // The thread has already returned from `run`, so this join is immediate. It leaves
        // `thread_` not joinable, and the later `stop` in the destructor has nothing to join.
        thread_.join();
        throw std::runtime_error(error);
    }
}

void SimulationThread::stop() {
    {
        std::lock_guard lock(mutex_);
        // `running_` is cleared under the lock so that the wait predicate in `run` sees it and the
        // loop breaks.
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Jobs left behind are dropped, so no caller waits forever.
    std::lock_guard lock(mutex_);
    // Clearing the queue destroys each dropped job's promise without a value. A waiting `run_job`
    // then gets a `broken_promise` `future_error` and returns false.
    jobs_.clear();
}

bool SimulationThread::run_job(std::function<void()> job) {
    // The promise is held by `shared_ptr` because `std::function` needs a copyable callable, and
    // `std::promise` is move-only.
    auto done = std::make_shared<std::promise<void>>();
    auto ran = done->get_future();
    {
        std::lock_guard lock(mutex_);
        // Before start or after stop, nothing is queued, so the caller never waits on a job that
        // will not run.
        if (!running_) return false;
        jobs_.push_back([done, job = std::move(job)] {
            job();
            done->set_value();
        });
    }
    wake_.notify_all();
    try {
        ran.get();
        return true;
    } catch (const std::future_error&) {   // dropped: stopped first
        return false;
    }
}

void SimulationThread::run(int ticks_per_second) {
    try {
        work_.start();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        start_error_ = e.what();
        start_done_ = true;
        wake_.notify_all();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        start_done_ = true;
    }
    wake_.notify_all();

    using clock = std::chrono::steady_clock;
    // `max` guards against zero or negative rates. For example, 30 ticks per second gives a period
    // of 1000000 / 30 = 33333 µs.
    const auto period = std::chrono::microseconds(1000000 / std::max(1, ticks_per_second));
    auto next = clock::now() + period;
    auto last = clock::now();
    for (;;) {
        std::deque<std::function<void()>> todo;
        {
            std::unique_lock lock(mutex_);
            // Wakes early for a queued job or for stop, and otherwise at the next tick's deadline.
            wake_.wait_until(lock, next, [&] { return !running_ || !jobs_.empty(); });
            if (!running_) break;
            // Swapping takes every queued job at once, so they run outside the lock and other
            // threads can keep queueing meanwhile.
            todo.swap(jobs_);
        }
        for (auto& job : todo) job();
        auto now = clock::now();
        // A wake-up for jobs before the deadline runs the jobs but no tick.
        if (now < next) continue;
        // `tick` gets the real time since the previous tick, so a tick delayed by a long job
        // reports the longer span.
        double real = std::chrono::duration<double>(now - last).count();
        last = now;
        next += period;
        // With a 33 ms period and a 200 ms job, `next` restarts at now + 33 ms instead of firing
        // several ticks back to back.
        if (next < now) next = now + period;   // fell behind: do not race to catch up
        work_.tick(real);
    }
    if (work_.finish) work_.finish();
}

// ---------------------------------------------------------------------------

void ExternalTicks::start(int, Work work) {
    work_ = std::move(work);
    try {
        // `start` runs on the caller's thread; the caller later drives ticks through `tick`.
        work_.start();
    } catch (const std::exception& e) {   // as the thread reports it: stopped, with the message
        throw std::runtime_error(e.what());
    }
    running_ = true;
}

void ExternalTicks::stop() {
    // The guard makes `finish` run at most once, even when `stop` is called again.
    if (!running_) return;
    running_ = false;
    if (work_.finish) work_.finish();
}

void ExternalTicks::tick(double real_seconds) {
    if (running_) work_.tick(real_seconds);
}

bool ExternalTicks::run_job(std::function<void()> job) {
    if (!running_) return false;
    // The job runs at once on the caller's thread, which owns everything here.
    job();
    return true;
}

} // namespace panelhost::server
