// The authorize endpoint, the provider page and the PKCE exchange.

#include "jwt.hpp"
#include "standins_fixture.hpp"

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

// The cases here take a browser's path through OAuth sign-in: an authorize request carries a code
// challenge, a redirect brings back a code or an error, and the token endpoint trades the code and
// the plain verifier for the user's grant. An outcome queued beforehand settles the authorize
// request at once; with none queued, the redirect leads to a provider page whose decide step ends
// the attempt. Both halves depend on this one verifier, since the challenge sent first is computed
// from it and the exchange must present the same text.
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

class OAuthTest : public StandInsTest {
protected:
    // The S256 method of PKCE: the hash can travel in the URL while the verifier itself is held
    // back until the exchange.
    std::string challenge() const { return base64url_encode(sha256(kVerifier)); }
    // The redirect is pasted into the query as it is, so callers must pass it percent-encoded.
    std::string authorize_path(const std::string& redirect = "http%3A%2F%2Flocalhost%3A53123%2Fcallback") const {
        return "/auth/v1/authorize?provider=google&redirect_to=" + redirect + "&code_challenge=" + challenge() +
               "&code_challenge_method=S256";
    }
    // GET without following redirects; answers the status and Location.
    std::pair<int, std::string> browse(const std::string& path) {
        httplib::Client client("127.0.0.1", standins->port());
        auto result = client.Get(path);
        // No answer at all becomes status 0, which fails the status checks without touching an
        // empty result.
        if (!result) return {0, ""};
        return {result->status, result->get_header_value("Location")};
    }
    static std::string code_in(const std::string& location) {
        // Takes everything up to the end of the string, so the code has to be the last parameter.
        const auto at = location.find("code=");
        return at == std::string::npos ? "" : location.substr(at + 5);
    }
};

TEST_F(OAuthTest, QueuedIdentityRedirectsWithACodeThatThePkceGrantExchanges) {
    standins->queue_oauth_outcome({{"email", "Gina@Example.com"}});
    const auto [status, location] = browse(authorize_path());
    ASSERT_EQ(status, 302);
    ASSERT_EQ(location.rfind("http://localhost:53123/callback?code=", 0), 0u) << location;

    const std::string code = code_in(location);
    // The wrong verifier goes first on purpose: the exchange after it still succeeds, so a failed
    // try does not spend the code.
    const Reply wrong = call("POST", "/auth/v1/token?grant_type=pkce", json{{"auth_code", code}, {"code_verifier", kVerifier + "x"}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.json()["error_code"], "bad_code_verifier");

    const Reply grant = call("POST", "/auth/v1/token?grant_type=pkce", json{{"auth_code", code}, {"code_verifier", kVerifier}});
    ASSERT_EQ(grant.status, 200) << grant.body;
    EXPECT_EQ(grant.json()["user"]["email"], "gina@example.com");
    EXPECT_FALSE(grant.json()["user"]["user_metadata"].contains("enc_salt"));
    // A code is exchanged once.
    const Reply again = call("POST", "/auth/v1/token?grant_type=pkce", json{{"auth_code", code}, {"code_verifier", kVerifier}});
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.json()["error_code"], "flow_state_not_found");
}

TEST_F(OAuthTest, QueuedRefusalRedirectsWithTheError) {
    standins->queue_oauth_outcome({{"error", "access_denied"}, {"error_description", "El usuario canceló"}});
    const auto [status, location] = browse(authorize_path());
    ASSERT_EQ(status, 302);
    // The HTTP client decodes Location when it reads it.
    EXPECT_EQ(location, "http://localhost:53123/callback?error=access_denied&error_description=El usuario canceló");
}

TEST_F(OAuthTest, WithoutAQueuedOutcomeTheProviderPageDecides) {
    const auto [status, page] = browse(authorize_path());
    ASSERT_EQ(status, 302);
    ASSERT_EQ(page.rfind("/oauth/provider?attempt=", 0), 0u);
    // Cutting after the first '=' works because attempt is the sole parameter.
    const std::string attempt = page.substr(page.find('=') + 1);
    const auto [decided, location] = browse("/oauth/provider/decide?attempt=" + attempt + "&email=pepe%40example.com&decision=allow");
    ASSERT_EQ(decided, 302);
    const Reply grant = call("POST", "/auth/v1/token?grant_type=pkce", json{{"auth_code", code_in(location)}, {"code_verifier", kVerifier}});
    ASSERT_EQ(grant.status, 200);
    EXPECT_EQ(grant.json()["user"]["email"], "pepe@example.com");
    // The attempt is spent.
    EXPECT_EQ(browse("/oauth/provider/decide?attempt=" + attempt + "&email=pepe%40example.com&decision=allow").first, 400);
}

TEST_F(OAuthTest, AuthorizeRefusesWhatItCannotServeSafely) {
    // One path for each ground of refusal: a foreign redirect host, another provider, no code
    // challenge.
    for (const std::string& path : {authorize_path("https%3A%2F%2Fevil.example%2Fcallback"),
                                    "/auth/v1/authorize?provider=github&redirect_to=http%3A%2F%2Flocalhost%3A1%2Fcallback&code_challenge=" +
                                        challenge() + "&code_challenge_method=S256",
                                    std::string("/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2Flocalhost%3A1%2Fcallback")}) {
        EXPECT_EQ(browse(path).first, 400) << path;
    }
}

}  // namespace
}  // namespace tolvarium::standins::testing
