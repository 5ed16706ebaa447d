#include "app/bindings/oauth_await_task.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <memory>
#include <mutex>

#include "cloud/account/account.hpp"
#include "cloud/oauth/code_exchange.hpp"

namespace tolvarium {
namespace {

// One await between its start and its answer. It ends once: when the callback is announced or
// when the timer runs out, whichever comes first; the other is then cancelled or ignored.
class PendingAwait : public std::enable_shared_from_this<PendingAwait> {
public:
    PendingAwait(Runtime& runtime, std::shared_ptr<OAuthShared> shared, std::shared_ptr<SharedVault> vault,
                 Answer answer)
        : runtime_(runtime),
          shared_(std::move(shared)),
          vault_(std::move(vault)),
          answer_(std::move(answer)),
          timer_(runtime.io()) {}
    ~PendingAwait() {
        if (listening_) shared_->stop_listening(listener_);
    }
    PendingAwait(const PendingAwait&) = delete;
    PendingAwait& operator=(const PendingAwait&) = delete;

    void start() {
        std::weak_ptr<PendingAwait> weak = weak_from_this();
        // Registered before `received` is tested, so a callback in between is not missed.
        listener_ = shared_->listen_for_announcements([weak, &io = runtime_.io()] {
            if (auto self = weak.lock()) asio::post(io, [self] { self->finish(); });
        });
        listening_ = true;
        if (shared_->received.load()) return finish();
        std::lock_guard lock(mutex_);
        if (finished_) return;  // the callback came while this was starting
        timer_.expires_after(shared_->timings.await_timeout);
        timer_.async_wait([self = shared_from_this()](const std::error_code&) { self->finish(); });
    }

private:
    void finish() {
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            finished_ = true;
            timer_.cancel();
        }
        if (!shared_->received.load()) return answer_(std::unexpected(std::string(kOAuthAwaitTimedOut)));
        // The exchange is one request (and the profile look-up): short enough for a worker.
        runtime_.spawn([shared = shared_, vault = vault_, answer = answer_] {
            answer(binding_detail::encode_outcome(exchange_oauth_code(*shared, backend_of(*vault))));
        });
    }

    Runtime& runtime_;
    std::shared_ptr<OAuthShared> shared_;
    std::shared_ptr<SharedVault> vault_;  // whose backend the exchange asks
    Answer answer_;
    std::mutex mutex_;
    asio::steady_timer timer_;  // guarded by mutex_
    bool finished_ = false;     // guarded by mutex_
    std::uint64_t listener_ = 0;
    bool listening_ = false;
};

}  // namespace

DeferredBody oauth_await_task(Runtime& runtime) {
    return [&runtime](const CommandSpec&, DecodedArgs&, CallContext& context, Answer answer) {
        std::make_shared<PendingAwait>(runtime, context.oauth, context.vault, std::move(answer))->start();
    };
}

}  // namespace tolvarium
