#pragma once
// The application's shared states, one per type, looked up by type (never by name).
// Registering is done once at set-up; lookups may come from any thread.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace tolvarium {

class StateRegistry {
public:
    // Registers `value` as the state of type T. A second registration of the same type is
    // refused (answers false) and leaves the first in place.
    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return states_.emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered state of type T, or null when none is registered.
    template <typename T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tolvarium
