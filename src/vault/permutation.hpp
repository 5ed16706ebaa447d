#pragma once
// Putting a list into an order found by sorting its indices, without a second list of its items.

#include <cstddef>
#include <utility>
#include <vector>

namespace tolvarium {

// Moves items[order[i]] to position i for every i; `order` must be a permutation of the
// positions, and is left as the identity. Following each cycle of the permutation moves every
// item once, straight to its place.
template <typename T>
void move_into_order(std::vector<T>& items, std::vector<std::size_t>& order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        T held = std::move(items[start]);
        std::size_t to = start;
        for (;;) {
            const std::size_t from = order[to];
            order[to] = to;
            if (from == start) {
                items[to] = std::move(held);
                break;
            }
            items[to] = std::move(items[from]);
            to = from;
        }
    }
}

}  // namespace tolvarium
