#include "platform/updater/updater_operations.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <thread>

#include "platform/app.hpp"
#include "platform/process_identity.hpp"
#include "platform/updater/updater.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The updater of one application, kept among its shared states: the offers answered by check
// (by resource id), what was installed, and the thread the transfers run on.
class UpdaterService {
public:
    explicit UpdaterService(UpdaterSettings settings) : updater_(std::move(settings)), worker_([this] { work(); }) {}
    ~UpdaterService() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    const Updater& updater() const { return updater_; }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    std::int64_t remember(UpdateOffer offer) {
        std::lock_guard lock(mutex_);
        std::int64_t rid = next_rid_++;
        offers_[rid] = std::move(offer);
        return rid;
    }
    std::optional<UpdateOffer> offer(std::int64_t rid) const {
        std::lock_guard lock(mutex_);
        auto it = offers_.find(rid);
        if (it == offers_.end()) return std::nullopt;
        return it->second;
    }
    void installed() {
        std::lock_guard lock(mutex_);
        installed_ = true;
    }
    bool has_installed() const {
        std::lock_guard lock(mutex_);
        return installed_;
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;  // jobs left behind answer their pages as dropped
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    Updater updater_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::map<std::int64_t, UpdateOffer> offers_;
    std::int64_t next_rid_ = 1;
    bool installed_ = false;
    bool stopping_ = false;
    std::thread worker_;  // last: it starts once everything above exists
};

UpdaterSettings settings_of(const App& app) {
    const UpdaterOptions& options = app.config().updater;
    fs::path root = options.install_root.empty() ? Installation::root_of_running_program() : fs::path(options.install_root);
    // The package carries the desktop program, whichever executable asks for it.
    return UpdaterSettings{options.feed_url, options.public_key, options.check_token, app.config().version,
                           Installation(std::move(root), "tolvarium")};
}

std::shared_ptr<UpdaterService> service_of(App& app) {
    if (auto existing = app.states().try_get<UpdaterService>()) return existing;
    app.states().manage(std::make_shared<UpdaterService>(settings_of(app)));
    return app.states().try_get<UpdaterService>();  // the first one registered, if two raced
}

const json& update_args_of(const IpcRequest& request) {
    static const json empty = json::object();
    const json* value = std::get_if<json>(&request.payload);
    return value != nullptr && value->is_object() ? *value : empty;
}

// A header that could not break the request apart: no control characters anywhere.
bool plain_header(const std::string& name, const std::string& value) {
    auto plain = [](const std::string& text) {
        return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    };
    return !name.empty() && plain(name) && plain(value) && name.find(':') == std::string::npos;
}

// [[name, value], ...] as the page sends it; an object {name: value} is read too. Headers that
// are not plain text are left out.
HttpHeaders headers_of(const json& args) {
    HttpHeaders headers;
    auto it = args.find("headers");
    if (it == args.end()) return headers;
    if (it->is_array()) {
        for (const json& pair : *it) {
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
                if (plain_header(pair[0].get<std::string>(), pair[1].get<std::string>())) {
                    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
                }
            }
        }
    } else if (it->is_object()) {
        for (const auto& [name, value] : it->items()) {
            if (value.is_string() && plain_header(name, value.get<std::string>())) headers.emplace_back(name, value.get<std::string>());
        }
    }
    return headers;
}

void check(App& app, IpcRequest request) {
    if (is_packaged_install()) return request.reply.resolve("null");
    UpdaterService* service = service_of(app).get();  // outlives its jobs: it joins them
    HttpHeaders headers = headers_of(update_args_of(request));
    service->post([service, headers, reply = std::make_shared<IpcReply>(std::move(request.reply))] {
        auto found = service->updater().check(headers);
        if (!found) return reply->reject(found.error());
        if (!*found) return reply->resolve("null");
        const UpdateOffer& offer = **found;
        json answer = {{"currentVersion", service->updater().settings().current_version},
                       {"version", offer.version},
                       {"body", offer.notes}};
        if (!offer.date.empty()) answer["date"] = offer.date;
        answer["rid"] = service->remember(offer);
        reply->resolve(answer.dump());
    });
}

void download_and_install(App& app, IpcRequest request) {
    if (is_packaged_install()) return request.reply.reject(kUpdateByPackageManager);
    const json& args = update_args_of(request);
    UpdaterService* service = service_of(app).get();
    auto rid = args.find("rid");
    std::optional<UpdateOffer> offer;
    if (rid != args.end() && rid->is_number_integer()) offer = service->offer(rid->get<std::int64_t>());
    if (!offer) return request.reply.reject("La actualización ya no está disponible");
    std::optional<std::int64_t> channel;
    if (auto id = args.find("onEvent"); id != args.end() && id->is_number_integer()) channel = id->get<std::int64_t>();

    std::shared_ptr<Window> window = request.window;
    auto send = [window, channel](const json& message) {
        if (window && channel) window->send_channel_message(*channel, message.dump());
    };
    service->post([service, offer = std::move(*offer), headers = headers_of(args), send,
                   reply = std::make_shared<IpcReply>(std::move(request.reply))] {
        DownloadProgress progress;
        progress.started = [&](std::optional<std::uint64_t> length) {
            send({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
        };
        progress.piece = [&](std::size_t length) { send({{"event", "Progress"}, {"data", {{"chunkLength", length}}}}); };
        progress.finished = [&] { send({{"event", "Finished"}}); };
        auto installed = service->updater().download_and_install(offer, headers, progress);
        if (!installed) return reply->reject(installed.error());
        service->installed();
        reply->resolve("null");
    });
}

}  // namespace

bool run_updater_operation(App& app, IpcRequest& request) {
    const std::string& name = request.command;
    if (name == "plugin:updater|check") {
        check(app, std::move(request));
        return true;
    }
    if (name == "plugin:updater|download_and_install") {
        download_and_install(app, std::move(request));
        return true;
    }
    if (name == "plugin:process|restart") {
        request.reply.resolve("null");
        app.restart();
        return true;
    }
    return false;
}

fs::path program_to_restart(App& app) {
    auto service = app.states().try_get<UpdaterService>();
    if (service && service->has_installed()) return service->updater().settings().installation.current_program();
    return "/proc/self/exe";
}

}  // namespace tolvarium
