#pragma once

// The threads of the process's computations: the searches, the counted runs of an estimate
// and the exact sweep all run their work on these. Starting a thread costs 0.1 to 0.35 ms on
// a busy virtual machine (its stack is mapped while the other threads of the search fault in
// their pages), and a search of 10^7 nodes on fifteen cores starts fifteen of them within its
// first few milliseconds. A thread that has run its job waits in the reserve for the next one,
// so that only the first computation of a process starts threads.
//
// The waiting threads live until shutDownThreads ends them, or else until the process ends.
// A child made by fork, which has none of its parent's other threads, starts with an empty
// reserve.

#include <cstddef>
#include <functional>
#include <future>
#include <optional>

namespace tempora {

// Ends the threads the process keeps for its computations, for a program or a Python
// interpreter that is done with tempora: the waiting ones, and those on their way to wait
// (reserveThreadsAhead), are ended and joined before it returns; one at work (a computation
// of another thread still running) ends once its job has returned, without waiting in the
// reserve. A later computation starts threads afresh.
void shutDownThreads();

namespace detail {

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

// The threads of the reserve, waiting or at work (for tests of shutDownThreads).
std::size_t reserveThreads();

}  // namespace detail
}  // namespace tempora
