/*
 * Turns a comparison target into label text and supplies a minimum statistic.
 */
#include "common/reference.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace tolvarium::bench {

// A reference of "BM_X" with at_most, 1.15 and wall_time gives "vs BM_X by wall time, target <=
// 1.15"; Target::none leaves the bound out.
void judge_against(benchmark::State& state, std::string_view reference, Target target, double bound,
                   Measure measure) {
    std::string label = fmt::format("vs {}", reference);
    if (measure == Measure::wall_time) label += " by wall time";
    if (target == Target::at_most) label += fmt::format(", target <= {}", bound);
    if (target == Target::at_least) label += fmt::format(", target >= {}", bound);
    state.SetLabel(label);
}

double min_of(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

}  // namespace tolvarium::bench
