#pragma once
// A private PostgreSQL server for the stand-ins: started on construction, stopped (and its
// temporary files removed) on destruction, reachable only through a Unix socket in a private
// directory (no TCP port).
//
// The server runs as a non-root user: the invoking user, or, when started as root, the system
// user "postgres" (else "nobody"); PostgreSQL refuses to run as root. A small keeper process
// owns the server and stops it as soon as the stand-ins' process goes away, however it ends
// (even SIGKILL), so no server outlives it.
//
// The first cluster ever made is kept as a pristine copy in the cache folder, so later clusters
// are a file copy instead of a new initdb; callers can keep further copies there (keep_copy).

#include <expected>
#include <memory>
#include <string>
#include <sys/types.h>

namespace tolvarium::standins {

class PgCluster {
public:
    // `data_dir` empty: a temporary cluster, deleted on stop. Otherwise the cluster's data
    // folder, made on first use and kept. A new cluster is a copy of `seed` (a stopped
    // cluster's data folder), or of the pristine one. The error names what failed (with the
    // server's log).
    static std::expected<std::unique_ptr<PgCluster>, std::string> start(const std::string& data_dir,
                                                                      const std::string& seed = "");
    // Where clusters to copy from are kept, and the server's major version (for their names).
    static std::string cache_folder();
    static std::expected<std::string, std::string> server_major_version();
    // Keeps a copy of a stopped cluster's data folder at `cached` (atomically: concurrent
    // keepers of the same name leave one copy).
    static std::expected<void, std::string> keep_copy(const std::string& data_dir, const std::string& cached);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A libpq connection string for the database as the cluster's superuser "standins".
    std::string conninfo(const std::string& database) const;
    const std::string& socket_dir() const { return private_dir_; }
    // The server's process id (its postmaster.pid), for checks that it is gone.
    pid_t server_pid() const { return server_pid_; }

private:
    PgCluster() = default;
    std::string private_dir_;  // socket, log and (temporary clusters) the data
    pid_t keeper_pid_ = -1;
    int keeper_pipe_ = -1;     // closing it tells the keeper to stop the server
    pid_t server_pid_ = -1;
    pid_t owner_ = -1;         // a forked child that exits leaves the server to its parent
};

}  // namespace tolvarium::standins
