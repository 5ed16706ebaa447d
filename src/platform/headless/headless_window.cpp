#include "platform/headless/headless_window.hpp"

#include "platform/window_event_dispatch.hpp"

namespace tolvarium {

HeadlessWindow::HeadlessWindow(WindowOptions options, std::shared_ptr<Recorder> recorder)
    : options_(std::move(options)),
      recorder_(std::move(recorder)),
      visible_(options_.visible),
      focused_(options_.visible),
      icon_(options_.icon) {}

PlatformResult HeadlessWindow::act(const std::string& call, nlohmann::json fields) {
    fields["label"] = options_.label;
    recorder_->record(call, std::move(fields));
    if (auto failure = recorder_->failure(call)) return std::unexpected(*failure);
    return {};
}

PlatformResult HeadlessWindow::send_channel_message(std::int64_t channel, const std::string& message_json) {
    ChannelSink sink;
    {
        std::lock_guard lock(mutex_);
        sink = channel_sink_;
    }
    auto message = nlohmann::json::parse(message_json, nullptr, false);
    recorder_->record("window.channel_message", {{"label", options_.label}, {"channel", channel}, {"message", message}});
    if (sink) sink(options_.label, channel, std::move(message));
    return {};
}

void HeadlessWindow::set_channel_sink(ChannelSink sink) {
    std::lock_guard lock(mutex_);
    channel_sink_ = std::move(sink);
}

PlatformResult HeadlessWindow::show() {
    auto result = act("window.show");
    if (result) {
        std::lock_guard lock(mutex_);
        visible_ = true;
    }
    return result;
}

PlatformResult HeadlessWindow::hide() {
    auto result = act("window.hide");
    if (result) {
        std::lock_guard lock(mutex_);
        visible_ = false;
        focused_ = false;
    }
    return result;
}

PlatformResult HeadlessWindow::set_focus() {
    auto result = act("window.set_focus");
    if (result) {
        std::lock_guard lock(mutex_);
        focused_ = true;
    }
    return result;
}

PlatformResult HeadlessWindow::unminimize() {
    auto result = act("window.unminimize");
    if (result) {
        std::lock_guard lock(mutex_);
        minimized_ = false;
    }
    return result;
}

std::expected<bool, std::string> HeadlessWindow::is_visible() {
    if (auto result = act("window.is_visible"); !result) return std::unexpected(result.error());
    std::lock_guard lock(mutex_);
    return visible_;
}

PlatformResult HeadlessWindow::set_icon(const Icon& icon) {
    auto result = act("window.set_icon", {{"icon", icon.source}});
    if (result) {
        std::lock_guard lock(mutex_);
        icon_ = icon;
    }
    return result;
}

PlatformResult HeadlessWindow::set_content_protection(bool enabled) {
    auto result = act("window.set_content_protection", {{"enabled", enabled}});
    if (result) {
        std::lock_guard lock(mutex_);
        content_protected_ = enabled;
    }
    return result;
}

PlatformResult HeadlessWindow::start_dragging() { return act("window.start_dragging"); }

void HeadlessWindow::on_event(WindowEventHandler handler) {
    recorder_->record("window.on_event", {{"label", options_.label}});
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

bool HeadlessWindow::visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
}

bool HeadlessWindow::focused() const {
    std::lock_guard lock(mutex_);
    return focused_;
}

bool HeadlessWindow::minimized() const {
    std::lock_guard lock(mutex_);
    return minimized_;
}

bool HeadlessWindow::content_protected() const {
    std::lock_guard lock(mutex_);
    return content_protected_;
}

std::optional<Icon> HeadlessWindow::icon() const {
    std::lock_guard lock(mutex_);
    return icon_;
}

size_t HeadlessWindow::handler_count() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
}

void HeadlessWindow::minimize() {
    std::lock_guard lock(mutex_);
    minimized_ = true;
    focused_ = false;
}

bool HeadlessWindow::deliver_event(WindowEventKind kind) { return dispatch_window_event(mutex_, handlers_, kind); }

}  // namespace tolvarium
