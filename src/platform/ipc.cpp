#include "platform/ipc.hpp"

namespace tolvarium {

IpcReply& IpcReply::operator=(IpcReply&& other) noexcept {
    if (this != &other) {
        if (sink_) reject(kDroppedRequestText);
        sink_ = std::move(other.sink_);
        other.sink_ = nullptr;
    }
    return *this;
}

IpcReply::~IpcReply() {
    if (sink_) reject(kDroppedRequestText);
}

void IpcReply::resolve(std::string json_text) {
    if (!sink_) return;
    Sink sink = std::move(sink_);
    sink_ = nullptr;
    sink(true, std::move(json_text));
}

void IpcReply::reject(const std::string& message) {
    if (!sink_) return;
    Sink sink = std::move(sink_);
    sink_ = nullptr;
    sink(false, nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tolvarium
