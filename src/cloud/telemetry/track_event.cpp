#include "cloud/telemetry/track_event.hpp"

#include <mutex>

#include "support/uuid.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

std::mutex& sender_mutex() {
    static std::mutex m;
    return m;
}

TelemetrySender& sender_slot() {
    static TelemetrySender sender;
    return sender;
}

}  // namespace

void set_telemetry_sender(TelemetrySender sender) {
    std::lock_guard lock(sender_mutex());
    sender_slot() = std::move(sender);
}

void track_event(Vault& vault, std::string_view name, nlohmann::json properties) {
    std::string install_id = vault.get_setting("telemetry_install_id").value_or("");
    if (install_id.empty()) {
        install_id = make_uuid_v4();
        if (!vault.set_setting("telemetry_install_id", install_id)) return;
    }
    std::string locale = vault.get_setting("ui_locale").value_or("es");

    TelemetrySender sender;
    {
        std::lock_guard lock(sender_mutex());
        sender = sender_slot();
    }
    if (!sender) return;
    sender(TelemetryEvent{std::string(name), std::move(properties), std::move(install_id), std::move(locale)});
}

}  // namespace tolvarium
