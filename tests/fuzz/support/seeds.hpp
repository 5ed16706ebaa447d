#pragma once
// The seed corpus of a fuzz target, made by the target itself with the program's own writers so
// that the seeds follow the formats as they are today.
//
// Every target defines make_seeds(). Started as `fuzz_<name> -tolvarium_write_seeds=DIR`, a
// target writes each seed as one file of DIR (named by its index) and exits before libFuzzer
// starts; any other start is an ordinary libFuzzer run.

#include <string>
#include <vector>

namespace tolvarium::fuzz {

std::vector<std::string> make_seeds();

}  // namespace tolvarium::fuzz
