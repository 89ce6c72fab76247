// The one bar over a whole run: each phase fills its own share, and a pass that starts from 0
// again never takes the bar back.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "optimiser/RunProgress.h"

namespace tamsel::test {
namespace {

using Report = std::pair<TRunPhase, int32_t>;  // the core's phase and pass position

struct Case {
    const char* name;
    bool maxCompression;
    std::vector<Report> reports;
    std::vector<int32_t> bar;  // the value for each report
};

TEST(RunProgress, EachPhaseFillsItsShareAndTheBarNeverGoesBack) {
    constexpr auto E = TRunPhase::Examining;
    constexpr auto M = TRunPhase::Merging;
    constexpr auto O = TRunPhase::Optimising;
    const int32_t e = kPlainRunWeights.Examining;
    const int32_t se = kStrongestRunWeights.Examining;
    const int32_t sm = kStrongestRunWeights.Merging;
    const Case cases[] = {
        {"plain run",
         false,
         {{E, 0}, {E, 50}, {E, 100}, {O, 1}, {O, 50}, {O, 100}},
         {0, e / 2, e, e + (100 - e) / 100, e + (100 - e) / 2, 100}},
        {"strongest run with three rounds of merging",
         true,
         {{E, 100}, {M, 0}, {M, 100}, {M, 0}, {M, 100}, {M, 10}, {M, 100}, {O, 0}, {O, 100}},
         {se, se, se + sm / 2, se + sm / 2, se + sm * 3 / 4, se + sm * 3 / 4, se + sm * 7 / 8,
          se + sm, 100}},
        // A cancelled run's last report says 100 of the phase it was in: no jump to the end.
        {"cancelled while examining", false, {{E, 30}, {E, 100}}, {e * 30 / 100, e}},
        // Out of range positions are taken as the nearest end.
        {"positions out of range", true, {{E, -5}, {E, 250}}, {0, se}},
    };
    for (const Case& c : cases) {
        TRunProgress progress(c.maxCompression);
        std::vector<int32_t> bar;
        for (const auto& [phase, position] : c.reports)
            bar.push_back(progress.Value(phase, position));
        EXPECT_EQ(bar, c.bar) << c.name;
        EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << c.name;
    }
}

TEST(RunProgress, TheSharesOfEachKindOfRunMakeTheWholeBar) {
    for (const TPhaseWeights& weights : {kPlainRunWeights, kStrongestRunWeights}) {
        EXPECT_EQ(weights.Examining + weights.Merging + weights.Optimising, 100);
        EXPECT_GT(weights.Examining, 0);
        EXPECT_GT(weights.Optimising, 0);
    }
    // Only the strongest run merges.
    EXPECT_EQ(kPlainRunWeights.Merging, 0);
    EXPECT_GT(kStrongestRunWeights.Merging, 0);
}

}  // namespace
}  // namespace tamsel::test
