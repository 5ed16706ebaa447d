#pragma once
// An icon as the program hands it to windows and the tray: where its image comes from.
// Backends decide how to load it; the layer above only passes it along.

#include <string>

namespace tolvarium {

struct Icon {
    // An asset path of the embedded front end ("/icons/icon.png") or a file path.
    std::string source;

    bool operator==(const Icon&) const = default;
};

}  // namespace tolvarium
