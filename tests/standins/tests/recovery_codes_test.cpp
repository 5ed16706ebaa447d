// The account's recovery codes on the real schema: stored only under the account's current key
// epoch, a right code always spent whatever a stranger tried before, wrong tries bounded per
// address even when they overlap, an address without codes answered as a wrong code is, and
// every change of the codes moving the account's revision stamp.

#include "pg_connection.hpp"
#include "standins_fixture.hpp"

#include <barrier>
#include <thread>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

std::string hash_of(const std::string& seed) {
    std::string hash = seed;
    hash.resize(64, '0');
    return hash;
}

json codes_of(std::initializer_list<const char*> seeds) {
    json codes = json::array();
    for (const char* seed : seeds) {
        codes.push_back({{"code_hash", hash_of(seed)}, {"sealed", {{"wrap", std::string("w-") + seed}, {"salt", "s"}}}});
    }
    return codes;
}

class RecoveryCodesTest : public StandInsTest {
protected:
    Reply store(const json& grant, const json& codes, json epoch) {
        return call("POST", "/rest/v1/rpc/store_recovery_codes", json{{"p_codes", codes}, {"p_key_epoch", epoch}},
                    token_of(grant));
    }
    json spend(const std::string& email, const std::string& hash) {
        const Reply r = call("POST", "/rest/v1/rpc/spend_recovery_code", json{{"p_email", email}, {"p_code_hash", hash}});
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().value("status", json("unreadable"));
    }
    void start_epoch(const json& grant) {
        ASSERT_EQ(call("POST", "/rest/v1/vault_key_checks", json{{"user_id", id_of(grant)}, {"key_check", "k1"}},
                       token_of(grant))
                      .status,
                  201);
    }
    void move_epoch(const json& grant, int from, const std::string& from_check, const std::string& to_check) {
        const Reply r = call("POST", "/rest/v1/rpc/publish_vault_key_check",
                             json{{"p_expected_epoch", from}, {"p_expected_check", from_check}, {"p_key_check", to_check},
                                  {"p_previous_key_sealed", "sealed"}},
                             token_of(grant));
        ASSERT_EQ(r.json().value("published", false), true) << r.body;
    }
    int unspent(const json& grant) {
        return call("POST", "/rest/v1/rpc/unspent_recovery_codes", json::object(), token_of(grant)).json().get<int>();
    }
    long long revision(const json& grant) {
        const json rows =
            call("GET", "/rest/v1/account_revisions?select=revision", std::nullopt, token_of(grant)).json();
        return rows.is_array() && rows.size() == 1 ? rows[0]["revision"].get<long long>() : 0;
    }
};

TEST_F(RecoveryCodesTest, CodesAreStoredOnlyUnderTheAccountsCurrentKeyEpoch) {
    const json ana = sign_up_and_in("ana@example.com");
    start_epoch(ana);
    ASSERT_LT(store(ana, codes_of({"a1", "a2"}), 1).status, 300);
    move_epoch(ana, 1, "k1", "k2");

    // The device that still holds the key of epoch 1 is refused, and the account's codes stay.
    const Reply stale = store(ana, codes_of({"b1"}), 1);
    EXPECT_EQ(stale.status, 400) << stale.body;
    EXPECT_EQ(stale.json().value("message", ""), "stale key epoch") << stale.body;
    const Reply unnamed = call("POST", "/rest/v1/rpc/store_recovery_codes", json{{"p_codes", codes_of({"b1"})}},
                               token_of(ana));
    EXPECT_GE(unnamed.status, 400) << "a call that names no epoch must not store: " << unnamed.body;
    EXPECT_EQ(spend("ana@example.com", hash_of("b1")), "wrong");

    // Codes of epoch 1 no longer recover anything once the account is at epoch 2, even though
    // nobody retired them.
    EXPECT_EQ(unspent(ana), 0);
    EXPECT_EQ(spend("ana@example.com", hash_of("a1")), "retired");

    ASSERT_LT(store(ana, codes_of({"c1", "c2", "c3"}), 2).status, 300);
    EXPECT_EQ(unspent(ana), 3);
    EXPECT_EQ(spend("ana@example.com", hash_of("c2")), "ok");
    EXPECT_EQ(unspent(ana), 2);
    // Retiring takes any epoch: it only ever takes codes away.
    ASSERT_LT(store(ana, json::array(), 1).status, 300);
    EXPECT_EQ(unspent(ana), 0);
    EXPECT_EQ(spend("ana@example.com", hash_of("c1")), "retired");
    EXPECT_EQ(spend("ana@example.com", hash_of("c2")), "spent");
}

TEST_F(RecoveryCodesTest, AnAccountWithoutAKeyCheckStoresAtEpochZero) {
    const json ana = sign_up_and_in("ana@example.com");
    EXPECT_EQ(store(ana, codes_of({"a1"}), 1).status, 400);
    ASSERT_LT(store(ana, codes_of({"a1"}), 0).status, 300);
    EXPECT_EQ(unspent(ana), 1);
}

TEST_F(RecoveryCodesTest, AStrangersWrongTriesNeverRefuseTheOwnersRightCode) {
    const json ana = sign_up_and_in("ana@example.com");
    ASSERT_LT(store(ana, codes_of({"a1", "a2"}), 0).status, 300);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(spend("ana@example.com", hash_of("guess" + std::to_string(n))), "wrong") << n;
    EXPECT_EQ(spend("ana@example.com", hash_of("guess-more")), "too_many");
    EXPECT_EQ(spend(" ANA@example.com", hash_of("a1")), "ok");
    EXPECT_EQ(spend("ana@example.com", hash_of("guess-again")), "too_many");
    EXPECT_EQ(spend("ana@example.com", hash_of("a2")), "ok");
}

TEST_F(RecoveryCodesTest, AnAddressWithoutCodesIsAnsweredExactlyAsOneWithCodes) {
    const json ana = sign_up_and_in("ana@example.com");
    ASSERT_LT(store(ana, codes_of({"a1"}), 0).status, 300);
    sign_up_and_in("luis@example.com");  // an account that never made codes
    auto answers = [&](const std::string& email) {
        std::vector<json> seen;
        for (int n = 0; n < 11; ++n) seen.push_back(spend(email, hash_of("x" + std::to_string(n))));
        return seen;
    };
    const std::vector<json> with_codes = answers("ana@example.com");
    EXPECT_EQ(with_codes.front(), "wrong");
    EXPECT_EQ(with_codes.back(), "too_many");
    EXPECT_EQ(answers("luis@example.com"), with_codes);
    EXPECT_EQ(answers("nadie@example.com"), with_codes);
}

TEST_F(RecoveryCodesTest, StoringSpendingAndRetiringMoveTheAccountsRevision) {
    const json ana = sign_up_and_in("ana@example.com");
    long long before = revision(ana);
    ASSERT_LT(store(ana, codes_of({"a1", "a2"}), 0).status, 300);
    EXPECT_GT(revision(ana), before);
    before = revision(ana);
    EXPECT_EQ(spend("ana@example.com", hash_of("a1")), "ok");
    EXPECT_GT(revision(ana), before);
    before = revision(ana);
    EXPECT_EQ(spend("ana@example.com", hash_of("nope")), "wrong");
    EXPECT_EQ(revision(ana), before) << "a wrong try changes nothing of the account";
    ASSERT_LT(store(ana, json::array(), 0).status, 300);
    EXPECT_GT(revision(ana), before);
}

// Made-up addresses must not pile up, and an hour after its first wrong try an address starts
// afresh.
TEST_F(RecoveryCodesTest, WrongTriesOfAnHourAgoAreForgotten) {
    const json ana = sign_up_and_in("ana@example.com");
    ASSERT_LT(store(ana, codes_of({"a1"}), 0).status, 300);
    auto pg = PgConnection::open(standins->database_conninfo());
    ASSERT_TRUE(pg) << pg.error();
    auto& db = **pg;
    db.query("insert into public.recovery_code_wrong_tries (address_hash, window_started_at, tries) values "
             "(encode(sha256(convert_to('ana@example.com', 'UTF8')), 'hex'), now() - interval '61 minutes', 10), "
             "('made-up-1', now() - interval '2 hours', 3), ('made-up-2', now() - interval '3 hours', 1), "
             "('recent', now() - interval '5 minutes', 2)");
    EXPECT_EQ(spend("ana@example.com", hash_of("nope")), "wrong") << "the hour of the ten tries is over";
    const auto left = db.query("select address_hash, tries from public.recovery_code_wrong_tries order by address_hash");
    std::vector<std::string> kept;
    for (const auto& row : left) kept.push_back(row["address_hash"].get<std::string>());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "made-up-1") + std::count(kept.begin(), kept.end(), "made-up-2"), 0);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "recent"), 1);
    EXPECT_EQ(kept.size(), 2u) << "ana's count, started afresh, and the recent one";
}

// Overlapping transactions on separate connections, as many gateway workers would run them: the
// table API of the stand-ins is bypassed so that nothing serialises the calls but the database.
TEST_F(RecoveryCodesTest, TheBoundOnWrongTriesHoldsUnderOverlappingTransactions) {
    const json ana = sign_up_and_in("ana@example.com");
    ASSERT_LT(store(ana, codes_of({"a1"}), 0).status, 300);
    const std::string conninfo = standins->database_conninfo();

    // Forty at once, well within the cluster's connections beside the stand-ins' own pool.
    constexpr int kCallers = 40;
    std::vector<std::unique_ptr<PgConnection>> connections;
    for (int n = 0; n < kCallers; ++n) {
        auto opened = PgConnection::open(conninfo);
        ASSERT_TRUE(opened) << opened.error();
        connections.push_back(std::move(*opened));
    }
    std::barrier all_begun(kCallers);
    std::vector<std::string> answers(kCallers);
    std::vector<std::thread> callers;
    for (int n = 0; n < kCallers; ++n) {
        callers.emplace_back([&, n] {
            PgConnection& pg = *connections[n];
            pg.exec("begin");
            pg.query("select set_config('role', 'anon', true), set_config('request.jwt.claims', ?, true)",
                     {json{{"role", "anon"}}.dump()});
            all_begun.arrive_and_wait();
            auto answer = pg.run("select public.spend_recovery_code($1, $2) as answer",
                                 {"ana@example.com", hash_of("guess" + std::to_string(n))});
            answers[n] = answer ? answer->rows.at(0)["answer"].value("status", "?") : answer.error().message;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // keep the transactions overlapping
            pg.exec("commit");
        });
    }
    for (auto& caller : callers) caller.join();
    const auto wrong = std::count(answers.begin(), answers.end(), "wrong");
    const auto too_many = std::count(answers.begin(), answers.end(), "too_many");
    EXPECT_EQ(wrong, 10);
    EXPECT_EQ(too_many, kCallers - 10);
    EXPECT_EQ(spend("ana@example.com", hash_of("a1")), "ok");
}

}  // namespace
}  // namespace tolvarium::standins::testing
