#include "platform/headless/headless_services.hpp"

#include <fmt/format.h>

namespace tolvarium {
namespace {

PlatformResult failure_of(const Recorder& recorder, const std::string& call) {
    if (auto failure = recorder.failure(call)) return std::unexpected(*failure);
    return {};
}

}  // namespace

PlatformResult HeadlessShortcuts::register_shortcut(const Accelerator& accelerator, ShortcutHandler handler) {
    recorder_->record("shortcut.register", {{"accelerator", accelerator.text()}});
    if (auto result = failure_of(*recorder_, "shortcut.register"); !result) return result;
    std::lock_guard lock(mutex_);
    for (const auto& [held, unused] : registered_) {
        if (held == accelerator) return std::unexpected(fmt::format("{} is already registered", accelerator.text()));
    }
    registered_.emplace_back(accelerator, std::move(handler));
    return {};
}

PlatformResult HeadlessShortcuts::unregister_all() {
    recorder_->record("shortcut.unregister_all");
    if (auto result = failure_of(*recorder_, "shortcut.unregister_all"); !result) return result;
    std::lock_guard lock(mutex_);
    registered_.clear();
    return {};
}

std::vector<Accelerator> HeadlessShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    std::vector<Accelerator> out;
    for (const auto& [accelerator, unused] : registered_) out.push_back(accelerator);
    return out;
}

std::optional<ShortcutHandler> HeadlessShortcuts::handler_for(const Accelerator& accelerator) const {
    std::lock_guard lock(mutex_);
    for (const auto& [held, handler] : registered_) {
        if (held == accelerator) return handler;
    }
    return std::nullopt;
}

PlatformResult HeadlessClipboard::write_text(std::string_view text) {
    recorder_->record("clipboard.write_text", {{"text_length", text.size()}});
    if (auto result = failure_of(*recorder_, "clipboard.write_text"); !result) return result;
    std::lock_guard lock(mutex_);
    content_ = std::string(text);
    return {};
}

std::expected<std::string, std::string> HeadlessClipboard::read_text() {
    recorder_->record("clipboard.read_text");
    if (auto failure = recorder_->failure("clipboard.read_text")) return std::unexpected(*failure);
    std::lock_guard lock(mutex_);
    return content_.value_or("");
}

std::optional<std::string> HeadlessClipboard::content() const {
    std::lock_guard lock(mutex_);
    return content_;
}

void HeadlessDialogs::queue_answer(nlohmann::json answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::optional<nlohmann::json> HeadlessDialogs::next_answer() {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::nullopt;
    nlohmann::json answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

bool HeadlessDialogs::message(const MessageDialog& dialog) {
    nlohmann::json buttons = {accept_word(dialog)};
    if (dialog.buttons != MessageButtons::Ok) buttons.push_back(reject_word(dialog));
    recorder_->record("dialog.message", {{"title", dialog.title}, {"message", dialog.message}, {"buttons", buttons}});
    auto answer = next_answer();
    if (!answer) return true;
    return answer->is_boolean() ? answer->get<bool>() : false;
}

std::vector<std::string> HeadlessDialogs::open(const FileDialog& dialog) {
    recorder_->record("dialog.open", {{"title", dialog.title}, {"directory", dialog.directory}});
    auto answer = next_answer();
    std::vector<std::string> paths;
    if (!answer) return paths;
    if (answer->is_string()) paths.push_back(answer->get<std::string>());
    if (answer->is_array()) {
        for (const auto& item : *answer) {
            if (item.is_string()) paths.push_back(item.get<std::string>());
        }
    }
    return paths;
}

bool HeadlessNotifications::is_permission_granted() {
    recorder_->record("notification.is_permission_granted");
    return !recorder_->failure("notification.is_permission_granted").has_value();
}

PlatformResult HeadlessNotifications::notify(const std::string& title, const std::string& body) {
    recorder_->record("notification.notify", {{"title", title}, {"body", body}});
    return failure_of(*recorder_, "notification.notify");
}

PlatformResult HeadlessOpener::open_url(const std::string& url) {
    recorder_->record("opener.open_url", {{"url", url}});
    if (!is_openable_url(url)) return std::unexpected(fmt::format("address not allowed: {}", url));
    return failure_of(*recorder_, "opener.open_url");
}

}  // namespace tolvarium
