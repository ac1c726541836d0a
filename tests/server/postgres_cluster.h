#pragma once
// A throw-away PostgreSQL cluster for the service tests: initdb and pg_ctl in a temporary
// folder, listening only on a unix socket in that folder (on a private port number), trusting
// local connections. As root, the server runs as the "postgres" (or "nobody") user, since
// initdb refuses root. Removed with its folder when the process ends.

#include <memory>
#include <string>
#include <vector>

namespace ombrix::server::testing {

class PostgresCluster
{
public:
    // The cluster of this test process, started on first use; nullptr, with the reason, where
    // PostgreSQL's server programs are missing or the cluster does not start.
    static PostgresCluster* Shared(std::string& reason);

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // A new, empty database; its URI, or empty with the reason in error.
    std::string NewDatabase(std::string& error);
    // The URI of a database of the cluster.
    std::string Uri(const std::string& database) const;

    // Stops the server (fast shutdown: connections are cut) and starts it again.
    bool Stop(std::string& error);
    bool Start(std::string& error);

    // Stops the server's processes (the postmaster and its children) with SIGSTOP, as a machine
    // that stands still would; Thaw() lets them go on (SIGCONT).
    bool Freeze(std::string& error);
    void Thaw();

private:
    PostgresCluster() = default;
    bool Initialise(std::string& error);
    // Runs a program of PostgreSQL's bin folder as the cluster's owner; its output on failure.
    bool RunAsOwner(const std::string& program, const std::vector<std::string>& args,
                    std::string& error);

    std::vector<int> frozen_;
    std::string binDir_;
    std::string folder_;
    std::string owner_;  // empty when not running as root
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
};

}  // namespace ombrix::server::testing
