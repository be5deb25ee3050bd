#pragma once

// Long work from Python: it runs on a thread of its own without the interpreter lock, while the
// calling thread waits for it and, every POLL, takes the lock to run the signal handlers (so
// that Ctrl-C raises KeyboardInterrupt) and to hand the newest progress report to the caller's
// callback. A handler or callback that raises sets the work's stop flag; the work reads it at
// least every tenth of a second, ends, and the exception goes on to the caller.

#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tempora::python {

inline constexpr std::chrono::milliseconds POLL{20};

// The newest progress report of the work, kept until the watcher takes it.
template <class Report>
class Mailbox {
public:
    void post(const Report& report) {
        const std::lock_guard<std::mutex> lock(mutex_);
        report_ = report;
    }
    std::optional<Report> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(report_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<Report> report_;
};

// Runs work(stop) as told above; deliver() is called with the lock held at every poll (it
// may be empty). Returns what the work returned.
template <class Work>
auto runWatched(Work&& work, const std::function<void()>& deliver) {
    using Result = decltype(work(std::declval<const std::atomic<bool>&>()));
    std::atomic<bool> stop{false};
    std::optional<Result> result;
    std::exception_ptr failure;
    std::optional<pybind11::error_already_set> raised;
    {
        const pybind11::gil_scoped_release release;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread worker([&] {
            try {
                result.emplace(work(stop));
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
            ended.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        while (!ended.wait_for(lock, POLL, [&done] { return done; })) {
            lock.unlock();
            if (!raised) {
                const pybind11::gil_scoped_acquire acquire;
                try {
                    if (PyErr_CheckSignals() != 0) {
                        throw pybind11::error_already_set();
                    }
                    if (deliver) {
                        deliver();
                    }
                } catch (pybind11::error_already_set& error) {
                    raised.emplace(std::move(error));
                    stop.store(true);
                }
            }
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }
    if (raised) {
        throw std::move(*raised);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The last report, so that a callback sees where the work ended.
    if (deliver) {
        deliver();
    }
    return std::move(*result);
}

}  // namespace tempora::python
