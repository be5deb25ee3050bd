/*
 * Hands one task at a time to a fixed set of threads and the caller. Under the mutex, run
 * publishes the task, the count of workers still busy and a new generation; every serve loop wakes
 * on that change and counts itself out.
 */
#include "WorkerPool.h"

namespace tempora::detail {

WorkerPool::WorkerPool(unsigned workers) : workers(workers < 1 ? 1 : workers) {
    // The parameter hides the member: for 0 workers, this->workers is 1, while the bare name would
    // wrap below zero.
    threads.reserve(this->workers - 1);
    for (unsigned w = 1; w < this->workers; ++w) {
        threads.emplace_back([this, w] { serve(w); });
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void WorkerPool::run(const std::function<void(unsigned)>& task) {
    if (workers == 1) {
        task(0);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        current = &task;
        running = workers - 1;
        ++generation;
    }
    wake.notify_all();
    task(0);
    std::unique_lock<std::mutex> lock(mutex);
    // Workers call the caller's own task through a pointer, so it must outlive their last call.
    finished.wait(lock, [this] { return running == 0; });
    current = nullptr;
}

void WorkerPool::serve(unsigned worker) {
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* task = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Comparing generations keeps a worker from running the same task twice.
            wake.wait(lock, [this, seen] { return stopping || generation != seen; });
            if (stopping) {
                return;
            }
            seen = generation;
            task = current;
        }
        (*task)(worker);
        bool last = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            last = --running == 0;
        }
        if (last) {
            finished.notify_one();
        }
    }
}

}  // namespace tempora::detail
