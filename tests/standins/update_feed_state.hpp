#pragma once
// What the update feed offers: nothing, unless asked (a newcomer's `make run` must not be offered an
// update that does not exist); or one version with its notes and one package, signed with the
// stand-ins' own minisign key, and the faults a test can ask of it.

#include "minisign.hpp"
#include "update_package.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tolvarium::standins {

struct UpdateFeedState {
    std::unique_ptr<MinisignKey> key = std::make_unique<MinisignKey>();
    bool available = false;             // false: the manifest route answers 204 (no update)
    std::string version = "1.0.7";
    std::string notes = "Mejoras de estabilidad.";
    std::string package = program_package("1.0.7");  // the bytes served and signed
    bool tamper_signature = false;      // sign other bytes, so the check must fail
    // "feed": the key the program trusts; "other": a key of nobody's; "none": no signature.
    std::string signed_by = "feed";
    std::unique_ptr<MinisignKey> other_key = std::make_unique<MinisignKey>();
    bool prehashed = false;             // the "ED" form of the signature
    // The package route announces the whole length but sends only this many bytes.
    std::optional<std::size_t> truncate_at;
};

// The process variable that makes the feed offer a version from the start, with its package:
// `TOLVARIUM_STANDINS_FEED_VERSION=1.0.7`. Unset or empty, nothing is offered until a test asks
// through the feed control.
inline constexpr const char* kFeedVersionVariable = "TOLVARIUM_STANDINS_FEED_VERSION";

// Offers the version the variable names, if any.
void offer_version_from_environment(UpdateFeedState& feed);

}  // namespace tolvarium::standins
