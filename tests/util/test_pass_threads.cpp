// The threads of the exploration's passes: every part of every pass runs once and has ended
// when run returns, whatever the number of parts against the number of threads; a shared
// pass does all its work once and runs no part after it ends; a part that throws makes run
// throw after the others have ended, the threads still usable.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tempora/util/PassThreads.h"

namespace tempora::detail {
namespace {

TEST(PassThreads, RunsEveryPartOnceAndWaitsForAll) {
    PassThreads passes(4);
    std::vector<std::atomic<int>> ran(8);
    // Passes one after another with more, fewer and as many parts as threads, so that helpers
    // are started midway, sit some passes out and wake again, with and without sleeping.
    const unsigned partsOf[] = {1, 2, 4, 3, 8, 1, 4, 2, 7, 4};
    for (int round = 0; round < 300; ++round) {
        const unsigned parts = partsOf[round % std::size(partsOf)];
        for (auto& count : ran) {
            count.store(0);
        }
        passes.run(parts, [&](unsigned part) {
            if (part % 3 == 1) {
                std::this_thread::yield();  // a part that ends late
            }
            ran[part].fetch_add(1, std::memory_order_relaxed);
        });
        for (unsigned part = 0; part < ran.size(); ++part) {
            ASSERT_EQ(ran[part].load(), part < parts ? 1 : 0) << "round " << round << ", part " << part;
        }
        if (round % 50 == 49) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the helpers go to sleep
        }
    }
}

TEST(PassThreads, ASharedPassDoesAllItsWorkOnceAndNoPartRunsAfterIt) {
    PassThreads passes(6);
    constexpr std::size_t ITEMS = 500;
    std::vector<std::atomic<int>> done(ITEMS);
    std::atomic<bool> between{false};
    std::atomic<bool> ranBetween{false};
    for (int round = 0; round < 200; ++round) {
        for (auto& count : done) {
            count.store(0);
        }
        std::atomic<std::size_t> next{0};
        between.store(false);
        passes.run(
            1 + round % 6,
            [&](unsigned) {
                if (between.load()) {
                    ranBetween.store(true);
                }
                for (std::size_t k = next.fetch_add(1); k < ITEMS; k = next.fetch_add(1)) {
                    done[k].fetch_add(1);
                }
            },
            true);
        between.store(true);
        for (std::size_t k = 0; k < ITEMS; ++k) {
            ASSERT_EQ(done[k].load(), 1) << "round " << round << ", item " << k;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ranBetween.load());
}

TEST(PassThreads, APartThatThrowsEndsThePassOnceAllHaveEnded) {
    PassThreads passes(3);
    std::atomic<int> ended{0};
    EXPECT_THROW(passes.run(3,
                            [&](unsigned part) {
                                if (part == 1) {
                                    throw std::runtime_error("part 1");
                                }
                                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                ended.fetch_add(1);
                            }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 2);
    std::atomic<int> ran{0};
    passes.run(3, [&](unsigned) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 3);
}

TEST(PassThreads, EndsWithHelpersAwakeOrAsleep) {
    for (const int sleepMs : {0, 5}) {
        PassThreads passes(6);
        std::atomic<int> ran{0};
        passes.run(6, [&](unsigned) { ran.fetch_add(1); });
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        EXPECT_EQ(ran.load(), 6);
    }
}

}  // namespace
}  // namespace tempora::detail
