#pragma once

// Runs the parts of a pass of the exploration by layers on several threads: part 0 on the
// calling thread, the others on threads started for the pass and joined before it returns.
// A part that throws (out of memory) makes the pass throw once every part has ended; a thread
// that cannot be started leaves its part to the calling thread.

#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tempora::planner_detail {

template <class Task>
void runParts(unsigned parts, const Task& task) {
    if (parts <= 1) {
        task(0u);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto guarded = [&](unsigned part) {
        try {
            task(part);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    threads.reserve(parts - 1);
    for (unsigned part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(guarded, part);
        } catch (const std::system_error&) {
            leftOver.push_back(part);
        }
    }
    guarded(0u);
    for (const unsigned part : leftOver) {
        guarded(part);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace tempora::planner_detail
