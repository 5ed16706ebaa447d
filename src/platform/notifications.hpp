#pragma once
// Desktop notifications.

#include <string>

#include "platform/window.hpp"

namespace tolvarium {

class Notifications {
public:
    virtual ~Notifications() = default;
    // Whether the desktop shows this program's notifications.
    virtual bool is_permission_granted() = 0;
    virtual PlatformResult notify(const std::string& title, const std::string& body) = 0;
};

}  // namespace tolvarium
