#pragma once
// track_event: the telemetry entry point of every command. It never fails its caller and never
// waits for the network: it settles the install id and locale under the caller's Vault lock and
// hands the event to the installed sender, which delivers it on its own time.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

class Vault;

struct TelemetryEvent {
    std::string name;
    nlohmann::json properties;
    std::string install_id;
    std::string locale;
};

using TelemetrySender = std::function<void(TelemetryEvent)>;

// Installs the function that delivers events (the telemetry client, or a test's recorder).
// With none installed, events are settled and then dropped.
void set_telemetry_sender(TelemetrySender sender);

// Caller holds the Vault lock. Reads or creates setting telemetry_install_id (a new UUID v4;
// when storing it fails the event is dropped), reads ui_locale (default "es"), then sends.
void track_event(Vault& vault, std::string_view name, nlohmann::json properties);

}  // namespace tolvarium
