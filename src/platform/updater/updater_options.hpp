#pragma once
// What the updater needs to know from the application's configuration.

#include <string>

namespace tolvarium {

struct UpdaterOptions {
    std::string feed_url;     // the manifest ("latest.json")
    std::string public_key;   // Base64 of a minisign public-key file
    std::string check_token;  // sent with every check as X-Tolvarium-Token
    // The folder that holds the installed versions; empty: the one of the running program.
    std::string install_root;
};

}  // namespace tolvarium
