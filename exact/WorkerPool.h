#pragma once

// Threads kept for the length of one computation that hands them many short tasks in turn:
// starting threads for every task would cost more than a task.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tempora::detail {

class WorkerPool {
public:
    // `workers` counts the calling thread: a pool of one starts no thread.
    explicit WorkerPool(unsigned workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return workers; }

    // Calls task(w) once for every worker w in [0, size()), worker 0 on the calling thread,
    // and returns when every call has returned.
    void run(const std::function<void(unsigned)>& task);

private:
    void serve(unsigned worker);

    unsigned workers = 1;
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    const std::function<void(unsigned)>* current = nullptr;
    std::uint64_t generation = 0;
    unsigned running = 0;
    bool stopping = false;
};

}  // namespace tempora::detail
