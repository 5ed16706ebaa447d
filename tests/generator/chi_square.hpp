#pragma once
// Chi-square goodness of fit for the randomness tests.

#include <cmath>
#include <cstddef>
#include <vector>

namespace tolvarium::testing {

inline double chi_square(const std::vector<double>& observed, const std::vector<double>& expected) {
    double sum = 0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double d = observed[i] - expected[i];
        sum += d * d / expected[i];
    }
    return sum;
}

// The value a fair draw exceeds with a probability of about one in a billion (six standard
// deviations, by the Wilson-Hilferty approximation), so a fair generator practically never fails
// while a favoured value or position stands out clearly.
inline double chi_square_limit(double degrees_of_freedom) {
    const double k = 9.0 * degrees_of_freedom;
    const double root = 1.0 - 2.0 / k + 6.0 * std::sqrt(2.0 / k);
    return degrees_of_freedom * root * root * root;
}

}  // namespace tolvarium::testing
