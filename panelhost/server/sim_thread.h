// The cockpit's simulation thread: the executor (executor.h) of `panelhost
// serve`, a thread of its own with a command queue.
//
// Other threads (the HTTP handlers) never touch what the thread owns; they
// hand it jobs, which it runs between ticks in the order given, and wait for
// their results. Between jobs the thread ticks at a steady rate of real time;
// a tick that falls behind (a long job) is not raced to catch up.
#pragma once

#include "panelhost/server/executor.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace panelhost::server {

class SimulationThread final : public SimulationExecutor {
public:
    ~SimulationThread() override;   // stops

    // Starts the thread and waits until `start` has run.
    void start(int ticks_per_second, Work work) override;
    void stop() override;

protected:
    bool run_job(std::function<void()> job) override;

private:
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
