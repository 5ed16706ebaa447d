#pragma once
// track_event: the telemetry entry point of every command. It never fails its caller and never
// waits for the network: it settles the install id and locale under the caller's Vault lock and
// hands the event to the sender installed on that vault state, which delivers it on its own time.
// Each vault state has its own sender (none until one is installed), so two of them in one
// process, a test's and another's, never see each other's events.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

class SharedVault;
class Vault;

struct TelemetryEvent {
    std::string name;
    nlohmann::json properties;
    std::string install_id;
    std::string locale;
};

using TelemetrySender = std::function<void(TelemetryEvent)>;

// Installs the function that delivers the events of `state` (the telemetry client, or a test's
// recorder), replacing any earlier one; an empty function removes it. With none installed, events
// are settled and then dropped. Takes no Vault lock; may be called with it held.
void set_telemetry_sender(SharedVault& state, TelemetrySender sender);

// Caller holds the Vault lock. Reads or creates setting telemetry_install_id (a new UUID v4;
// when storing it fails the event is dropped), reads ui_locale (default "es"), then hands the
// event to the sender of the vault state holding `vault` (a Vault no SharedVault holds has none).
void track_event(Vault& vault, std::string_view name, nlohmann::json properties);

}  // namespace tolvarium
