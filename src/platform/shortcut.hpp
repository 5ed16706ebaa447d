#pragma once
// System-wide keyboard shortcuts of the program.

#include <functional>
#include <string>

#include "platform/accelerator.hpp"
#include "platform/window.hpp"

namespace tolvarium {

enum class ShortcutState { Pressed, Released };

// Runs on the UI thread for each press and each release of the combination.
using ShortcutHandler = std::function<void(const Accelerator&, ShortcutState)>;

class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;
    // Must be called on the UI thread. Fails with the system's text when the combination is
    // held by another program or cannot be grabbed.
    virtual PlatformResult register_shortcut(const Accelerator& accelerator, ShortcutHandler handler) = 0;
    virtual PlatformResult unregister_all() = 0;
};

}  // namespace tolvarium
