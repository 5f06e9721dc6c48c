// Parts run side by side: each exactly once, all done when the call returns, also for callers
// that come at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/side_by_side.h"

namespace zorvan::base {
namespace {

TEST(SideBySide, EveryPartRunsOnceBeforeTheCallReturns) {
    EXPECT_GE(side_by_side_width(), 1u);
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 7u, 64u}) {
        std::vector<std::atomic<int>> runs(n);
        for (int round = 0; round < 50; ++round) {
            run_side_by_side(n, [&](std::size_t i) {
                // Some parts take longer, so that the others are taken meanwhile.
                if (i % 3 == 0) std::this_thread::yield();
                runs[i].fetch_add(1);
            });
        }
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 50) << "part " << i << " of " << n;
    }
}

TEST(SideBySide, CallersAtOnceEachGetTheirPartsRun) {
    constexpr int kCallers = 6, kRounds = 200, kParts = 5;
    std::vector<std::atomic<int>> runs(kCallers * kParts);
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < kRounds; ++round) {
                std::atomic<int> done{0};
                run_side_by_side(kParts, [&](std::size_t i) {
                    runs[c * kParts + i].fetch_add(1);
                    done.fetch_add(1);
                });
                ASSERT_EQ(done.load(), kParts);
            }
        });
    }
    for (auto& t : callers) t.join();
    for (auto& r : runs) EXPECT_EQ(r.load(), kRounds);
}

}  // namespace
}  // namespace zorvan::base
