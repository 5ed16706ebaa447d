#pragma once
// The database behind one set of stand-ins, on a private PostgreSQL cluster, loaded with the
// backend's migrations (backend/migrations, after the platform part a plain PostgreSQL lacks)
// and the stand-in account API's own tables.
//
// Without a data folder the database is temporary: every process shares one temporary cluster
// (started on first use, stopped when the process ends), in which each BackendDatabase gets a
// fresh copy of a migrated template database, dropped again when it closes. That keeps a test
// to one cluster start per process and a cheap database copy per stand-ins instance. With a
// data folder the cluster is the stand-ins' own and kept there, and migrations not yet applied
// to it are applied on open.

#include "connection_pool.hpp"
#include "pg_cluster.hpp"
#include "pg_connection.hpp"

#include <expected>
#include <memory>
#include <string>

namespace tolvarium::standins {

class BackendDatabase {
public:
    static std::expected<std::unique_ptr<BackendDatabase>, std::string> open(const std::string& data_dir);
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase&) = delete;
    BackendDatabase& operator=(const BackendDatabase&) = delete;

    // The stand-ins' connection, as the cluster's superuser, with the account tables first on
    // the search path. Requests of the table API switch to the API roles inside it.
    // Only under the service state's mutex: the stand-ins' own bookkeeping runs on it.
    PgConnection& connection() { return *connection_; }
    // The table API's requests, each on a leased connection of its own (same role and search
    // path as connection()), so that their transactions overlap.
    ConnectionPool& pool() { return *pool_; }
    const PgCluster& cluster() const { return *cluster_; }
    // How to reach this database from outside the stand-ins (a test holding a lock of its own).
    std::string conninfo() const;

private:
    BackendDatabase() = default;
    std::unique_ptr<PgCluster> own_cluster_;  // only with a data folder
    const PgCluster* cluster_ = nullptr;
    std::string name_;
    std::unique_ptr<PgConnection> connection_;
    std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace tolvarium::standins
