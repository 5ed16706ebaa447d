#include "backend_database.hpp"

#include "schema.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#ifndef TOLVARIUM_BACKEND_DIR
#error "TOLVARIUM_BACKEND_DIR must name the folder with the backend's SQL"
#endif

namespace tolvarium::standins {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplate = "standins_template";
constexpr const char* kKeptDatabase = "standins";
// The stand-ins' own connection finds the account tables first.
constexpr const char* kOptions = " options='-c search_path=standins,auth,public'";
// Requests served at once on one set of stand-ins; more wait for a connection to come back.
constexpr std::size_t kPooledConnections = 10;

struct Script {
    std::string name;
    std::string sql;
};

std::vector<Script> scripts_in(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::path(TOLVARIUM_BACKEND_DIR) / folder, ignored)) {
        if (entry.path().extension() == ".sql") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<Script> out;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back({folder + "/" + file.filename().string(), text.str()});
    }
    return out;
}

// In order: what a plain PostgreSQL lacks, the backend's migrations, the account tables.
std::vector<Script> all_scripts() {
    std::vector<Script> out = scripts_in("plain-postgres");
    for (auto& script : scripts_in("migrations")) out.push_back(std::move(script));
    out.push_back({"standins/accounts", account_schema_sql()});
    out.push_back({"standins/email-change-confirmations", email_change_confirmation_sql()});
    return out;
}

std::expected<void, std::string> apply_migrations(PgConnection& connection) {
    try {
        connection.exec(
            "create schema if not exists standins_meta;"
            "create table if not exists standins_meta.applied_migrations ("
            "  name text primary key, applied_at timestamptz not null default now())");
        std::set<std::string> applied;
        for (const auto& row : connection.query("select name from standins_meta.applied_migrations")) {
            applied.insert(row["name"].get<std::string>());
        }
        const auto scripts = all_scripts();
        if (std::none_of(scripts.begin(), scripts.end(), [](const Script& s) { return s.name.rfind("migrations/", 0) == 0; })) {
            return std::unexpected(std::string("no migrations found in ") + TOLVARIUM_BACKEND_DIR + "/migrations");
        }
        for (const auto& script : scripts) {
            if (applied.count(script.name)) continue;
            connection.exec("begin");
            try {
                connection.exec(script.sql);
                connection.query("insert into standins_meta.applied_migrations(name) values (?)", {script.name});
                connection.exec("commit");
            } catch (const PgFailure& failure) {
                connection.exec_quietly("rollback");
                return std::unexpected(script.name + ": " + failure.error().message);
            }
        }
    } catch (const PgFailure& failure) {
        return std::unexpected("migrations: " + failure.error().message);
    }
    return {};
}

std::expected<std::unique_ptr<PgConnection>, std::string> connect(const PgCluster& cluster, const std::string& database) {
    return PgConnection::open(cluster.conninfo(database) + kOptions);
}

// The temporary cluster every BackendDatabase without a data folder of this process shares.
struct SharedCluster {
    std::mutex mutex;
    std::unique_ptr<PgCluster> cluster;
    std::unique_ptr<PgConnection> admin;  // on the "postgres" database: creates and drops copies
    int copies = 0;

    std::expected<void, std::string> ready() {
        if (admin) return {};
        auto migrated = migrated_cluster();
        if (!migrated) return std::unexpected(migrated.error());
        auto started = PgCluster::start("", *migrated);
        if (!started) return std::unexpected(started.error());
        cluster = std::move(*started);
        auto connection = connect(*cluster, "postgres");
        if (!connection) return std::unexpected(connection.error());
        admin = std::move(*connection);
        return {};
    }

    // A stopped cluster with the migrated template database, kept in the cache under a name
    // that changes with the server version and the SQL, so each process only copies it.
    static std::expected<std::string, std::string> migrated_cluster() {
        auto version = PgCluster::server_major_version();
        if (!version) return std::unexpected(version.error());
        std::string text;
        for (const auto& script : all_scripts()) text += script.name + "\n" + script.sql + "\n";
        char digest[32];
        std::snprintf(digest, sizeof digest, "%016zx", std::hash<std::string>{}(text));
        const fs::path cached = fs::path(PgCluster::cache_folder()) / ("migrated-" + *version + "-" + digest);
        if (fs::exists(cached / "PG_VERSION")) return cached.string();

        const fs::path scratch = cached.string() + ".making-" + std::to_string(getpid());
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        {
            auto making = PgCluster::start(scratch.string());
            if (!making) return std::unexpected(making.error());
            auto connection = connect(**making, "postgres");
            if (!connection) return std::unexpected(connection.error());
            try {
                (*connection)->exec(std::string("create database ") + kTemplate);
            } catch (const PgFailure& failure) {
                return std::unexpected(failure.error().message);
            }
            auto migrating = connect(**making, kTemplate);
            if (!migrating) return std::unexpected(migrating.error());
            if (auto applied = apply_migrations(**migrating); !applied) return std::unexpected(applied.error());
        }  // stopped cleanly here, so its files can be copied
        auto kept = PgCluster::keep_copy(scratch.string(), cached.string());
        fs::remove_all(scratch, ignored);
        if (!kept) return std::unexpected(kept.error());
        return cached.string();
    }
};

// Never destroyed, so that stand-ins still held by other static objects at exit can let go of
// it safely; the server itself is stopped by an exit handler (and by its keeper in any case).
SharedCluster& shared_cluster() {
    static SharedCluster* shared = [] {
        auto* made = new SharedCluster();
        std::atexit([] {
            SharedCluster& s = shared_cluster();
            std::lock_guard lock(s.mutex);
            s.admin.reset();
            s.cluster.reset();
        });
        return made;
    }();
    return *shared;
}

}  // namespace

std::expected<std::unique_ptr<BackendDatabase>, std::string> BackendDatabase::open(const std::string& data_dir) {
    std::unique_ptr<BackendDatabase> database(new BackendDatabase());
    if (data_dir.empty()) {
        SharedCluster& shared = shared_cluster();
        std::lock_guard lock(shared.mutex);
        if (auto ready = shared.ready(); !ready) return std::unexpected(ready.error());
        database->cluster_ = shared.cluster.get();
        database->name_ = "standins_" + std::to_string(++shared.copies);
        try {
            shared.admin->exec("create database " + database->name_ + " template " + kTemplate + " strategy file_copy");
        } catch (const PgFailure& failure) {
            return std::unexpected(failure.error().message);
        }
    } else {
        auto started = PgCluster::start(data_dir);
        if (!started) return std::unexpected(started.error());
        database->own_cluster_ = std::move(*started);
        database->cluster_ = database->own_cluster_.get();
        database->name_ = kKeptDatabase;
        auto admin = connect(*database->cluster_, "postgres");
        if (!admin) return std::unexpected(admin.error());
        try {
            if ((*admin)->query("select 1 from pg_database where datname = ?", {kKeptDatabase}).empty()) {
                (*admin)->exec(std::string("create database ") + kKeptDatabase);
            }
        } catch (const PgFailure& failure) {
            return std::unexpected(failure.error().message);
        }
    }
    auto connection = connect(*database->cluster_, database->name_);
    if (!connection) return std::unexpected(connection.error());
    database->connection_ = std::move(*connection);
    const PgCluster* cluster = database->cluster_;
    database->pool_ = std::make_unique<ConnectionPool>(
        [cluster, name = database->name_] { return connect(*cluster, name); }, kPooledConnections);
    if (database->own_cluster_) {
        if (auto applied = apply_migrations(*database->connection_); !applied) return std::unexpected(applied.error());
    }
    return database;
}

std::string BackendDatabase::conninfo() const { return cluster_->conninfo(name_); }

BackendDatabase::~BackendDatabase() {
    pool_.reset();
    connection_.reset();
    if (own_cluster_ || name_.empty()) return;
    SharedCluster& shared = shared_cluster();
    std::lock_guard lock(shared.mutex);
    if (shared.admin) shared.admin->exec_quietly("drop database if exists " + name_ + " with (force)");
    // (After the exit handler has stopped the server there is nothing left to drop.)
}

}  // namespace tolvarium::standins
