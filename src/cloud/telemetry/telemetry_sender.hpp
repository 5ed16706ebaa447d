#pragma once
// Delivery of telemetry events to the worker's "telemetry" endpoint: one POST per event, off the
// caller's thread, 5-second time-out, no authorization or API key, reply and failures ignored.
// Events are sent one after another by a task of the asynchronous runtime: a burst of events
// while the worker hangs holds one of the runtime's threads, never a thread per event.
//
// Body (members in ascending key order): app_version, event_type, install_id, locale, os, props.
// os is the operating system the program runs on ("linux" here).

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/telemetry/track_event.hpp"

namespace tolvarium {

// The name of the operating system as sent in telemetry.
const char* telemetry_os_name();

nlohmann::json telemetry_body(const TelemetryEvent& event);

// Runs a task on the asynchronous runtime's workers; nobody waits for it.
using TelemetryTaskSpawner = std::function<void(std::function<void()>)>;

// How many events wait for their turn at most; the ones beyond are dropped, as a failed send is.
inline constexpr std::size_t kTelemetryQueued = 64;

// A sender that queues each event and returns at once. One task at a time, handed to `spawn`,
// posts the queued events in order until none is left. Delivers nothing while `spawn` drops tasks
// (a stopped runtime).
TelemetrySender worker_telemetry_sender(TelemetryTaskSpawner spawn);

}  // namespace tolvarium
