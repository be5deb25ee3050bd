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
#include <optional>

namespace tempora::planner_detail {

struct LaunchedJob {
    std::future<void> ended;  // ready once the job has returned; the thread no longer touches it
    bool newThread = false;   // the job runs on a thread started for it, not one that waited
};

// Runs job on a waiting thread of the reserve, or on a new one when none waits. Throws
// std::system_error when no thread can be started (the job is then not run).
LaunchedJob launchJob(std::function<void()> job);

// The same, except that when no thread waits but reserveThreadsAhead has threads on their
// way, the job is not run and nothing is returned: the caller goes on without the thread
// rather than wait for one to start.
std::optional<LaunchedJob> launchJobUnlessComing(const std::function<void()>& job);

// Makes sure that `count` threads will wait in the reserve, without waiting for them: the
// threads missing (counting those waiting and those on their way) are started one after
// another by a thread of the reserve, each let come to wait before the next is started. A
// new starter begins on another core than the caller's (where the system lets a thread be
// started so) and may then use every core the caller may.
// Starting fifteen takes 1 to 1.7 ms on an idle virtual machine, more while a search runs;
// a search that started its own threads would wait for each.
void reserveThreadsAhead(unsigned count);

}  // namespace tempora::planner_detail
