/*
 * Runs queued closures on one background thread, in queue order. push appends under the mutex and
 * wakes the loop. The loop runs each job with the lock released, then clears busy_, counts it in
 * activity_ and wakes wait_idle once the queue is empty.
 */
#include "lib/serial_worker.hpp"

#include <pthread.h>

#include <utility>

namespace tickwell {

// thread_ is the last member, so the mutex, queue and flags exist before loop starts.
SerialWorker::SerialWorker() : thread_([this] { loop(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialWorker::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++activity_;
    }
    wake_.notify_one();
}

void SerialWorker::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

std::uint64_t SerialWorker::activity() {
    std::lock_guard lock(mutex_);
    return activity_;
}

bool SerialWorker::idle() {
    std::lock_guard lock(mutex_);
    return jobs_.empty() && !busy_;
}

void SerialWorker::loop() {
    pthread_setname_np(pthread_self(), "storage");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // busy_ keeps idle() and wait_idle from reporting idle while a popped job runs, when the
        // queue alone would look empty.
        busy_ = true;
        lock.unlock();
        job();
        job = nullptr;  // what it held goes here, on this thread
        lock.lock();
        busy_ = false;
        ++activity_;
        if (jobs_.empty()) idle_.notify_all();
    }
}

}  // namespace tickwell
