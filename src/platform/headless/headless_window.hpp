#pragma once
// A window of the headless backend: it keeps what was asked of it (visible, focused, minimized,
// icon, content protection) and records every call. Tests simulate the user on it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/headless/recorder.hpp"
#include "platform/window.hpp"

namespace tolvarium {

class HeadlessWindow : public Window {
public:
    HeadlessWindow(WindowOptions options, std::shared_ptr<Recorder> recorder);

    const std::string& label() const override { return options_.label; }
    PlatformResult show() override;
    PlatformResult hide() override;
    PlatformResult set_focus() override;
    PlatformResult unminimize() override;
    std::expected<bool, std::string> is_visible() override;
    PlatformResult set_icon(const Icon& icon) override;
    PlatformResult set_content_protection(bool enabled) override;
    PlatformResult start_dragging() override;
    void on_event(WindowEventHandler handler) override;
    PlatformResult send_channel_message(std::int64_t channel, const std::string& message_json) override;

    // Where the page's channel messages go (the application's event hub).
    using ChannelSink = std::function<void(const std::string& label, std::int64_t channel, nlohmann::json message)>;
    void set_channel_sink(ChannelSink sink);

    // What the window is now.
    const WindowOptions& options() const { return options_; }
    bool visible() const;
    bool focused() const;
    bool minimized() const;
    bool content_protected() const;
    std::optional<Icon> icon() const;
    size_t handler_count() const;

    // The user minimizes the window.
    void minimize();
    // Delivers `kind` to the handlers (call on the UI thread); answers whether a close was prevented.
    bool deliver_event(WindowEventKind kind);

private:
    PlatformResult act(const std::string& call, nlohmann::json fields = nlohmann::json::object());

    WindowOptions options_;
    std::shared_ptr<Recorder> recorder_;
    mutable std::mutex mutex_;
    bool visible_;
    bool focused_;
    bool minimized_ = false;
    bool content_protected_ = false;
    std::optional<Icon> icon_;
    std::vector<WindowEventHandler> handlers_;
    ChannelSink channel_sink_;
};

}  // namespace tolvarium
