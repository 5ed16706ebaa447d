#pragma once
// A server on a loopback port of this process that answers every request, whatever its method
// and path, with the one reply last given to it: how a target hands its input to code that
// reads its input from the network (a cloud reply, the update feed) without a stand-in.

#include <cstdint>
#include <memory>
#include <string>

namespace tolvarium::fuzz {

class ReplyServer {
public:
    // Listens on 127.0.0.1 at a free port; throws std::runtime_error when none can be bound.
    ReplyServer();
    ~ReplyServer();
    ReplyServer(const ReplyServer&) = delete;
    ReplyServer& operator=(const ReplyServer&) = delete;

    // The reply of every request from now on: `status` with `body` as application/json.
    void answer(int status, std::string body);

    // "http://127.0.0.1:PORT", no trailing slash.
    std::string origin() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolvarium::fuzz
