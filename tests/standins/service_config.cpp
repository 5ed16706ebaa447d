#include "service_config.hpp"

namespace tolvarium::standins {

nlohmann::json ServiceConfig::to_json() const {
    return {{"token_lifetime_seconds", token_lifetime_seconds},
            {"token_format", token_format},
            {"refresh_rotation", refresh_rotation},
            {"refresh_reuse_refused", refresh_reuse_refused},
            {"refresh_reuse_interval_seconds", refresh_reuse_interval_seconds},
            {"confirm_signup", confirm_signup},
            {"otp_lifetime_seconds", otp_lifetime_seconds},
            {"max_rows", max_rows},
            {"mail_send_interval_seconds", mail_send_interval_seconds},
            {"mail_sends_per_hour", mail_sends_per_hour},
            {"secure_email_change", secure_email_change}};
}

std::string ServiceConfig::apply(const nlohmann::json& value) {
    if (!value.is_object()) return "the configuration must be a JSON object";
    ServiceConfig next = *this;
    for (const auto& [key, item] : value.items()) {
        if (key == "token_lifetime_seconds" || key == "otp_lifetime_seconds" || key == "max_rows" ||
            key == "refresh_reuse_interval_seconds" || key == "mail_send_interval_seconds" ||
            key == "mail_sends_per_hour") {
            if (!item.is_number_integer()) return "\"" + key + "\" must be an integer";
            (key == "token_lifetime_seconds"       ? next.token_lifetime_seconds
             : key == "otp_lifetime_seconds"       ? next.otp_lifetime_seconds
             : key == "max_rows"                   ? next.max_rows
             : key == "mail_send_interval_seconds" ? next.mail_send_interval_seconds
             : key == "mail_sends_per_hour"        ? next.mail_sends_per_hour
                                                   : next.refresh_reuse_interval_seconds) = item.get<long long>();
        } else if (key == "token_format") {
            if (item != "jwt" && item != "opaque") return "\"token_format\" must be \"jwt\" or \"opaque\"";
            next.token_format = item.get<std::string>();
        } else if (key == "refresh_rotation" || key == "refresh_reuse_refused" || key == "confirm_signup" ||
                   key == "secure_email_change") {
            if (!item.is_boolean()) return "\"" + key + "\" must be true or false";
            bool& target = key == "refresh_rotation"        ? next.refresh_rotation
                           : key == "refresh_reuse_refused" ? next.refresh_reuse_refused
                           : key == "confirm_signup"        ? next.confirm_signup
                                                            : next.secure_email_change;
            target = item.get<bool>();
        } else {
            return "unknown setting \"" + key + "\"";
        }
    }
    *this = next;
    return {};
}

}  // namespace tolvarium::standins
