// The simulation thread's loop; see sim_thread.h.
#include "panelhost/server/sim_thread.h"

#include <algorithm>
#include <chrono>

namespace panelhost::server {

SimulationThread::~SimulationThread() { stop(); }

void SimulationThread::start(int ticks_per_second, Work work) {
    work_ = std::move(work);
    thread_ = std::thread([this, ticks_per_second] { run(ticks_per_second); });
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return start_done_; });
    if (!start_error_.empty()) {
        std::string error = start_error_;
        lock.unlock();
        thread_.join();
        throw std::runtime_error(error);
    }
}

void SimulationThread::stop() {
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Jobs left behind are dropped, so no caller waits forever.
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

bool SimulationThread::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (!running_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return true;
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
    const auto period = std::chrono::microseconds(1000000 / std::max(1, ticks_per_second));
    auto next = clock::now() + period;
    auto last = clock::now();
    for (;;) {
        std::deque<std::function<void()>> todo;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next, [&] { return !running_ || !jobs_.empty(); });
            if (!running_) break;
            todo.swap(jobs_);
        }
        for (auto& job : todo) job();
        auto now = clock::now();
        if (now < next) continue;
        double real = std::chrono::duration<double>(now - last).count();
        last = now;
        next += period;
        if (next < now) next = now + period;   // fell behind: do not race to catch up
        work_.tick(real);
    }
    if (work_.finish) work_.finish();
}

} // namespace panelhost::server
