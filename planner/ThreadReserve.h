#pragma once

// Threads kept for the searches of the process. Starting a thread costs 0.1 to 0.35 ms on a
// busy virtual machine (its stack is mapped while the other threads of the search fault in
// their pages), and a search of 10^7 nodes on fifteen cores starts fifteen of them within its
// first few milliseconds. A thread that has run its job waits in the reserve for the next one,
// so that only the first search of a process starts threads.
//
// The reserve lives until the process ends: its waiting threads are detached, and the
// process's end stops them. A child made by fork, which has none of its parent's other
// threads, starts with an empty reserve.

#include <functional>
#include <future>

namespace tempora::planner_detail {

struct LaunchedJob {
    std::future<void> ended;  // ready once the job has returned; the thread no longer touches it
    bool newThread = false;   // the job runs on a thread started for it, not one that waited
};

// Runs job on a waiting thread of the reserve, or on a new one when none waits. Throws
// std::system_error when no thread can be started (the job is then not run).
LaunchedJob launchJob(std::function<void()> job);

}  // namespace tempora::planner_detail
