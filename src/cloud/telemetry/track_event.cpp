#include "cloud/telemetry/track_event.hpp"

#include <mutex>

#include "support/uuid.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// The sender of one vault state, kept among its attachments.
struct TelemetrySlot {
    std::mutex mutex;
    TelemetrySender sender;
};

}  // namespace

void set_telemetry_sender(SharedVault& state, TelemetrySender sender) {
    TelemetrySlot& slot = state.attached<TelemetrySlot>();
    std::lock_guard lock(slot.mutex);
    slot.sender = std::move(sender);
}

void track_event(Vault& vault, std::string_view name, nlohmann::json properties) {
    std::string install_id = vault.get_setting("telemetry_install_id").value_or("");
    if (install_id.empty()) {
        install_id = make_uuid_v4();
        if (!vault.set_setting("telemetry_install_id", install_id)) return;
    }
    std::string locale = vault.get_setting("ui_locale").value_or("es");

    VaultAttachments* attachments = vault.attachments();
    if (!attachments) return;
    TelemetrySlot& slot = attachments->get<TelemetrySlot>();
    TelemetrySender sender;
    {
        std::lock_guard lock(slot.mutex);
        sender = slot.sender;
    }
    if (!sender) return;
    sender(TelemetryEvent{std::string(name), std::move(properties), std::move(install_id), std::move(locale)});
}

}  // namespace tolvarium
