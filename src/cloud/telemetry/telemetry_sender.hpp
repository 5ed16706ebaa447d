#pragma once
// Delivery of telemetry events to the worker's "telemetry" endpoint: one POST per event, off the
// caller's thread, 5-second time-out, no authorization or API key, reply and failures ignored.
//
// Body (members in ascending key order): app_version, event_type, install_id, locale, os, props.
// os is the operating system the program runs on ("linux" here).

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/telemetry/track_event.hpp"

namespace tolvarium {

// The name of the operating system as sent in telemetry.
const char* telemetry_os_name();

nlohmann::json telemetry_body(const TelemetryEvent& event);

// Posts the event on a detached thread and returns at once.
void send_telemetry_to_worker(TelemetryEvent event);

}  // namespace tolvarium
