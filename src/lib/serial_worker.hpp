// One thread that runs jobs one at a time, in the order they were queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tickwell {

class SerialWorker {
public:
    using Job = std::function<void()>;

    SerialWorker();
    // Runs what is still queued, then ends the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void push(Job job);
    // Returns once no job is queued or running.
    void wait_idle();
    // Counts jobs queued and jobs finished: while it changes, or a job runs, work moves.
    std::uint64_t activity();
    bool idle();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    std::uint64_t activity_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tickwell
