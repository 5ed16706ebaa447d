// The update feed: GET /feed/latest.json (only with the right X-Tolvarium-Token) answers the
// manifest {"version","notes","pub_date","platforms":{target:{"signature","url"}}} whose
// signature is the Base64 of the package's minisign signature file (empty when the feed is told
// to sign nothing); 204 when no update is offered. GET /feed/packages/{file} serves the package,
// or only its first bytes when told to break off.

#include <memory>

#include "http_reply.hpp"
#include "jwt.hpp"
#include "router.hpp"
#include "support/base64.hpp"
#include "support/rfc3339.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

std::string package_name(const UpdateFeedState& feed) { return "tolvarium_" + feed.version + "_amd64.tar.gz"; }

void manifest(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    if (!constant_time_equal(req.get_header_value("X-Tolvarium-Token"), state.update_token)) {
        return reply_json(res, 401, {{"error", "unauthorized"}});
    }
    const UpdateFeedState& feed = state.feed;
    if (!feed.available) return reply_empty(res, 204);
    const std::string name = package_name(feed);
    const std::string signed_bytes = feed.tamper_signature ? feed.package + "tampered" : feed.package;
    std::string signature;
    if (feed.signed_by != "none") {
        const MinisignKey& key = feed.signed_by == "other" ? *feed.other_key : *feed.key;
        signature = base64_encode(key.sign_file(signed_bytes, name, ServiceState::unix_now(), feed.prehashed));
    }
    const json target = {{"signature", signature}, {"url", state.base_url + "/feed/packages/" + name}};
    reply_json(res, 200, {{"version", feed.version},
                          {"notes", feed.notes},
                          {"pub_date", now_rfc3339()},
                          {"platforms", {{"linux-x86_64", target}, {"windows-x86_64", target}}}});
}

void package(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures& captures) {
    if (captures[0] != package_name(state.feed)) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
    }
    res.status = 200;
    if (!state.feed.truncate_at) return res.set_content(state.feed.package, "application/octet-stream");
    // The whole length is announced, the connection closes after the first bytes.
    auto bytes = std::make_shared<std::string>(state.feed.package.substr(0, *state.feed.truncate_at));
    res.set_content_provider(state.feed.package.size(), "application/octet-stream",
                             [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset >= bytes->size()) return false;
                                 return sink.write(bytes->data() + offset, bytes->size() - offset);
                             });
}

}  // namespace

void add_feed_routes(Router& router) {
    router.add("GET", "/feed/latest.json", manifest);
    router.add("GET", "/feed/packages/([^/]+)", package);
}

}  // namespace tolvarium::standins
