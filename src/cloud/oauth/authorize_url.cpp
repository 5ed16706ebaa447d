#include "cloud/oauth/authorize_url.hpp"

#include <fmt/format.h>

#include <array>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

std::optional<std::string_view> allowed_oauth_provider(std::string_view requested) {
    static constexpr std::array<std::string_view, 1> kProviders{"google"};
    for (std::string_view provider : kProviders) {
        if (provider == requested) return provider;
    }
    return std::nullopt;
}

std::string build_authorize_url(std::string_view base, std::string_view provider, std::string_view challenge,
                                std::string_view state, std::uint16_t port) {
    const std::string redirect = fmt::format("http%3A%2F%2Flocalhost%3A{}%2Fcallback%3Fstate%3D{}", port, state);
    return fmt::format("{}/auth/v1/authorize?provider={}&redirect_to={}&code_challenge={}&code_challenge_method=S256",
                       base, provider, redirect, challenge);
}

std::string backend_authorize_url(const BackendApi& backend, std::string_view provider, std::string_view challenge,
                                  std::string_view state, std::uint16_t port) {
    return build_authorize_url(backend.origin(), provider, challenge, state, port);
}

}  // namespace tolvarium
