#pragma once
// What the update feed offers: one version with its notes and one package, signed with the
// stand-ins' own minisign key.

#include "minisign.hpp"

#include <memory>
#include <string>

namespace tolvarium::standins {

struct UpdateFeedState {
    std::unique_ptr<MinisignKey> key = std::make_unique<MinisignKey>();
    bool available = true;              // false: the manifest route answers 204 (no update)
    std::string version = "1.0.7";
    std::string notes = "Mejoras de estabilidad.";
    std::string package = "tolvarium test package\n";  // the bytes served and signed
    bool tamper_signature = false;      // sign other bytes, so the check must fail
};

}  // namespace tolvarium::standins
