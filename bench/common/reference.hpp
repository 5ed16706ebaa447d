#pragma once
// How a benchmark names the figure it is judged against. Machines running these are shared and
// noisy, so no figure is read on its own: each one is a ratio to a reference measured in the same
// run. The relation travels in the benchmark's label, where scripts/bench reads it back.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvarium::bench {

enum class Target { none, at_most, at_least };

// Which time the ratio divides: the benchmark thread's CPU time (the default), or the wall time,
// for work that runs on other threads or waits on the network.
enum class Measure { cpu_time, wall_time };

// Sets the label "vs <reference>" or "vs <reference>, target <= 1.25" / ">= 2.5", with " by wall
// time" after the reference's name for Measure::wall_time. The ratio reported is this
// benchmark's time divided by the reference's time.
void judge_against(benchmark::State& state, std::string_view reference, Target target = Target::none,
                   double bound = 0.0, Measure measure = Measure::cpu_time);

// Adds a "min" statistic next to mean/median/stddev: the least disturbed repetition on a busy
// machine. Use as ->ComputeStatistics("min", min_of) on a registration.
double min_of(const std::vector<double>& values);

}  // namespace tolvarium::bench
