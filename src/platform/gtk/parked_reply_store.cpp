#include "platform/gtk/parked_reply_store.hpp"

#include <openssl/crypto.h>

#include <algorithm>

namespace tolvarium::gtk {

void wipe_piece(std::string& piece) {
    if (!piece.empty()) OPENSSL_cleanse(piece.data(), piece.size());
    piece.clear();
}

ParkedReplyStore::Bodies::iterator ParkedReplyStore::drop(Bodies::iterator it) {
    for (std::string& piece : it->second.pieces) wipe_piece(piece);
    total_bytes_ -= it->second.bytes;
    return bodies_.erase(it);
}

bool ParkedReplyStore::park(const std::string& name, Owner owner, std::vector<std::string> pieces, Clock::time_point now) {
    std::size_t bytes = 0;
    for (const std::string& piece : pieces) bytes += piece.size();
    if (bytes > limits_.max_total_bytes) {
        for (std::string& piece : pieces) wipe_piece(piece);
        return false;
    }
    drop_expired(now);
    while (total_bytes_ + bytes > limits_.max_total_bytes && !bodies_.empty()) {
        auto oldest = std::min_element(bodies_.begin(), bodies_.end(),
                                       [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        drop(oldest);
    }
    total_bytes_ += bytes;
    bodies_.insert_or_assign(name, Body{owner, std::move(pieces), bytes, now, next_order_++});
    return true;
}

std::optional<std::vector<std::string>> ParkedReplyStore::take(std::string_view name, Owner owner, Clock::time_point now) {
    drop_expired(now);
    auto it = bodies_.find(name);
    if (it == bodies_.end() || it->second.owner != owner) return std::nullopt;
    std::vector<std::string> pieces = std::move(it->second.pieces);
    total_bytes_ -= it->second.bytes;
    bodies_.erase(it);
    return pieces;
}

void ParkedReplyStore::drop_expired(Clock::time_point now) {
    for (auto it = bodies_.begin(); it != bodies_.end();) {
        it = now - it->second.parked_at >= limits_.lifetime ? drop(it) : std::next(it);
    }
}

void ParkedReplyStore::drop_owner(Owner owner) {
    for (auto it = bodies_.begin(); it != bodies_.end();) it = it->second.owner == owner ? drop(it) : std::next(it);
}

void ParkedReplyStore::drop_all() {
    for (auto it = bodies_.begin(); it != bodies_.end();) it = drop(it);
}

}  // namespace tolvarium::gtk
