#include <gtest/gtest.h>

#include <string>

#include "browser_ext/host_match.hpp"

namespace tolvarium {
namespace {

struct HostCase {
    std::string address;
    std::string host;
};

class ExtractHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ExtractHost, KeepsOnlyTheLowerCasedHost) {
    EXPECT_EQ(extract_host(GetParam().address), GetParam().host) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ExtractHost,
    ::testing::Values(HostCase{"https://www.Mail.Site.Test:8443/inbox?x=1", "mail.site.test"},
                      HostCase{"site.test/login", "site.test"},
                      HostCase{"https://www.www.site.test", "site.test"},
                      // only the exact lower-case prefix goes; the rest is lower-cased afterwards
                      HostCase{"https://WWW.Site.Test/", "www.site.test"},
                      // a query straight after the host is not recognised
                      HostCase{"https://site.test?x=1", "site.test?x=1"},
                      HostCase{"/inbox", ""},
                      HostCase{"", ""},
                      // user information before the host is dropped, up to the last at sign
                      HostCase{"https://ana:se@cret@accounts.site.test:443/x", "accounts.site.test"},
                      HostCase{"ftp://user@files.site.test", "files.site.test"},
                      // only the first "://" separates the scheme
                      HostCase{"a://b://c.test", "b"},
                      // full Unicode lower-casing, not just ASCII
                      HostCase{"https://ÉCOLE.Site.Test", "école.site.test"}));

struct MatchCase {
    std::string entry_url;
    std::string page_host;
    bool matches;
};

class MatchHost : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchHost, MatchesTheDomainAndItsSubdomainsOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(match_host(c.entry_url, c.page_host), c.matches) << c.entry_url << " vs " << c.page_host;
}

INSTANTIATE_TEST_SUITE_P(Pages, MatchHost,
                         ::testing::Values(MatchCase{"https://site.test", "site.test", true},
                                           MatchCase{"https://www.site.test/a", "login.site.test", true},
                                           MatchCase{"https://login.site.test", "site.test", false},
                                           MatchCase{"https://site.test", "othersite.test", false},
                                           MatchCase{"https://SITE.test:8080", "a.b.site.test", true},
                                           // the page host is compared as given (byte for byte)
                                           MatchCase{"https://site.test", "Site.test", false},
                                           MatchCase{"https://site.test", "site.test.evil", false}));

}  // namespace
}  // namespace tolvarium
