// tolvarium-standins [--port N] [--db DIR]: serves every stand-in on 127.0.0.1 until stopped
// (SIGINT or SIGTERM); with --db the database cluster is kept in DIR. The database server stops
// with it. The first line on standard output is "READY <port>"; the second and
// third give the anonymous key and the update token, for the program's settings.

#include "standins.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: tolvarium-standins [--port N] [--db DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    tolvarium::standins::StandInsOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--db") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--db") {
                options.data_dir = value;
                continue;
            }
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return usage();
            options.port = static_cast<std::uint16_t>(port);
        } else {
            return usage();
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto standins = tolvarium::standins::StandIns::start(options);
    if (!standins) {
        std::fprintf(stderr, "tolvarium-standins: %s\n", standins.error().c_str());
        return 1;
    }
    std::printf("READY %u\n", static_cast<unsigned>((*standins)->port()));
    std::printf("ANON_KEY %s\n", (*standins)->anon_key().c_str());
    std::printf("UPDATE_TOKEN %s\n", (*standins)->update_token().c_str());
    std::printf("UPDATE_PUBKEY %s\n", (*standins)->feed_public_key_base64().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
