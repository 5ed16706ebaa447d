#pragma once
// The desktop services of the headless backend. Each records its calls in the Recorder and
// fails a call when the Recorder was told to ("shortcut.register", "clipboard.write_text", ...).
// Dialogs take their answers from a queue that tests fill.

#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"
#include "platform/headless/recorder.hpp"
#include "platform/notifications.hpp"
#include "platform/opener.hpp"
#include "platform/shortcut.hpp"

namespace tolvarium {

class HeadlessShortcuts : public GlobalShortcuts {
public:
    explicit HeadlessShortcuts(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
    PlatformResult register_shortcut(const Accelerator& accelerator, ShortcutHandler handler) override;
    PlatformResult unregister_all() override;

    std::vector<Accelerator> registered() const;
    // The handler of `accelerator`, if it is registered (copied, so it can run unlocked).
    std::optional<ShortcutHandler> handler_for(const Accelerator& accelerator) const;

private:
    std::shared_ptr<Recorder> recorder_;
    mutable std::mutex mutex_;
    std::vector<std::pair<Accelerator, ShortcutHandler>> registered_;
};

class HeadlessClipboard : public Clipboard {
public:
    explicit HeadlessClipboard(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
    PlatformResult write_text(std::string_view text) override;
    std::expected<std::string, std::string> read_text() override;
    // Absent until something was written.
    std::optional<std::string> content() const;

private:
    std::shared_ptr<Recorder> recorder_;
    mutable std::mutex mutex_;
    std::optional<std::string> content_;
};

// Answers: for a message dialog a boolean (true: Ok/Yes); for an open dialog a path text, a
// list of path texts, or null (cancelled). Without a queued answer a message answers true and an
// open dialog is cancelled.
class HeadlessDialogs : public Dialogs {
public:
    explicit HeadlessDialogs(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
    bool message(const MessageDialog& dialog) override;
    std::vector<std::string> open(const FileDialog& dialog) override;
    void queue_answer(nlohmann::json answer);

private:
    std::optional<nlohmann::json> next_answer();

    std::shared_ptr<Recorder> recorder_;
    std::mutex mutex_;
    std::deque<nlohmann::json> answers_;
};

class HeadlessNotifications : public Notifications {
public:
    explicit HeadlessNotifications(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
    bool is_permission_granted() override;
    PlatformResult notify(const std::string& title, const std::string& body) override;

private:
    std::shared_ptr<Recorder> recorder_;
};

class HeadlessOpener : public Opener {
public:
    explicit HeadlessOpener(std::shared_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
    PlatformResult open_url(const std::string& url) override;

private:
    std::shared_ptr<Recorder> recorder_;
};

}  // namespace tolvarium
