// The storage commands' worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "lib/serial_worker.hpp"

namespace tickwell {
namespace {

// Each job takes a little while, so that a worker that ran two at once, or a
// wait that returned early, would show.
struct Jobs {
    std::vector<int> done;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;

    SerialWorker::Job job(int n) {
        return [this, n] {
            if (running.fetch_add(1) != 0) overlapped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            done.push_back(n);
            threads.insert(std::this_thread::get_id());
            running.fetch_sub(1);
        };
    }
};

TEST(SerialWorker, RunsJobsOneAtATimeInTheirOrderOnOneOtherThread) {
    Jobs jobs;
    SerialWorker worker;
    for (int n = 0; n < 20; ++n) worker.push(jobs.job(n));
    worker.wait_idle();
    std::vector<int> expected(20);
    for (int n = 0; n < 20; ++n) expected[n] = n;
    EXPECT_EQ(jobs.done, expected);
    EXPECT_FALSE(jobs.overlapped);
    ASSERT_EQ(jobs.threads.size(), 1u);
    EXPECT_NE(*jobs.threads.begin(), std::this_thread::get_id());

    // It stays usable after a wait, and waiting with nothing queued returns.
    worker.push(jobs.job(20));
    worker.wait_idle();
    worker.wait_idle();
    EXPECT_EQ(jobs.done.size(), 21u);
}

TEST(SerialWorker, EndingRunsWhatIsStillQueued) {
    Jobs jobs;
    {
        SerialWorker worker;
        for (int n = 0; n < 5; ++n) worker.push(jobs.job(n));
    }
    EXPECT_EQ(jobs.done, (std::vector<int>{0, 1, 2, 3, 4}));
}

// What a job holds is let go on the worker, not by whoever queued it.
TEST(SerialWorker, AJobsCapturesAreReleasedOnTheWorker) {
    struct Probe {
        std::thread::id* released_on;
        ~Probe() { *released_on = std::this_thread::get_id(); }
    };
    std::thread::id released_on;
    std::thread::id ran_on;
    SerialWorker worker;
    auto probe = std::make_shared<Probe>(Probe{&released_on});
    worker.push([probe = std::move(probe), &ran_on] { ran_on = std::this_thread::get_id(); });
    worker.wait_idle();
    EXPECT_EQ(released_on, ran_on);
    EXPECT_NE(released_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace tickwell
