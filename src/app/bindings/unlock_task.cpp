#include "app/bindings/unlock_task.hpp"

#include <memory>

namespace tolvarium {
namespace {

// An admitted attempt on its way through the derivation. If it is dropped before its last step
// ran (the runtime stopped), its count is taken back, as for a derivation that could not run.
class AttemptInFlight {
public:
    AttemptInFlight(std::shared_ptr<SharedVault> vault, PendingUnlock pending)
        : vault_(std::move(vault)), pending_(std::move(pending)) {}
    ~AttemptInFlight() {
        if (!finished_) withdraw_unlock_attempt(*vault_->lock(), pending_.attempt);
    }
    AttemptInFlight(const AttemptInFlight&) = delete;
    AttemptInFlight& operator=(const AttemptInFlight&) = delete;

    const std::string& salt() const { return pending_.salt; }

    CommandResult<bool> finish(std::expected<SecretKey, std::string> derived, const WallClock& clock) {
        finished_ = true;
        return commands::finish_vault_unlock(pending_, std::move(derived), *vault_, clock);
    }

private:
    std::shared_ptr<SharedVault> vault_;
    PendingUnlock pending_;
    bool finished_ = false;
};

}  // namespace

DeferredBody unlock_task(Runtime& runtime, UnlockServices services) {
    return [&runtime, services](const CommandSpec&, DecodedArgs& args, CallContext& context, Answer answer) {
        std::string password = std::get<std::string>(args.at(0));
        auto begun = commands::begin_vault_unlock(*context.vault, services.clock);
        if (auto* ended = std::get_if<CommandResult<bool>>(&begun)) {
            return answer(binding_detail::encode_outcome(std::move(*ended)));
        }
        auto attempt = std::make_shared<AttemptInFlight>(context.vault, std::get<PendingUnlock>(std::move(begun)));
        runtime.spawn_blocking([&runtime, services, attempt, password = std::move(password), answer] {
            auto derived = std::make_shared<std::expected<SecretKey, std::string>>(std::unexpected(std::string()));
            auto ran = run_on_calling_thread([&] { *derived = services.derive(password, attempt->salt()); });
            if (!ran) *derived = std::unexpected(std::move(ran.error()));
            runtime.spawn([services, attempt, derived, answer] {
                answer(binding_detail::encode_outcome(attempt->finish(std::move(*derived), services.clock)));
            });
        });
    };
}

}  // namespace tolvarium
