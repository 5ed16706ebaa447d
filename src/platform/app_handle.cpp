/*
 * Keeps one borrowed App pointer behind a mutex; the application must be released here before it
 * is destroyed.
 */
#include "platform/app_handle.hpp"

#include <mutex>

namespace tolvarium {
namespace {

std::mutex& slot_mutex() {
    static std::mutex m;
    return m;
}

App*& slot() {
    static App* app = nullptr;
    return app;
}

}  // namespace

bool store_app_handle(App& app) {
    std::lock_guard lock(slot_mutex());
    if (slot() != nullptr) return false;
    slot() = &app;
    return true;
}

App* app_handle() {
    std::lock_guard lock(slot_mutex());
    return slot();
}

void release_app_handle(App& app) {
    std::lock_guard lock(slot_mutex());
    if (slot() == &app) slot() = nullptr;
}

PlatformResult emit_app_event(std::string_view event, const nlohmann::json& payload) {
    // Held through emit, so release_app_handle waits until a running send has finished. The emit
    // must not call back into these functions on this thread, since the mutex is not recursive.
    std::lock_guard lock(slot_mutex());
    if (slot() == nullptr) return std::unexpected(std::string("application handle not set"));
    return slot()->emit(event, payload);
}

}  // namespace tolvarium
