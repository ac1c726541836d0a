/*
 * Runs one PostgreSQL server for the whole test process and hands out databases in it. Shared()
 * builds it under a lock on first use; Initialise() finds the programs, makes the folder, settles
 * owner and port, runs initdb and ends in Start(). initdb and pg_ctl are run through RunAsOwner(),
 * which changes the user when the tests run as root. The folder holds data, log and socket, and
 * Uri() leads libpq there. Freeze() records the processes it stops for Thaw(), which the
 * destructor calls before it shuts the server down.
 */
#include "server/postgres_cluster.h"

#include "support/child_process.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace ombrix::server::testing {
namespace {

constexpr const char* kRunUser = "/usr/sbin/runuser";
constexpr const char* kSuperUser = "ombrix";

// The bin folder of the newest PostgreSQL installed the Debian way.
std::string FindBinDir()
{
    std::error_code error;
    std::string best;
    // With the error code a missing folder gives an empty range instead of an exception; best then
    // stays empty and Initialise() reports it.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const auto bin = entry.path() / "bin";
        if (std::filesystem::exists(bin / "initdb", error) &&
            std::filesystem::exists(bin / "pg_ctl", error) && bin.string() > best) {
            best = bin.string();
        }
    }
    return best;
}

// The parent process id of pid, from /proc/PID/stat; -1 when it cannot be read.
int ParentOf(int pid)
{
    // A process may end between the listing of /proc and this read; text is then empty and the
    // result is -1.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "PID (COMMAND) STATE PPID …"; the command may hold blanks and parentheses.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

}  // namespace

bool PostgresCluster::Freeze(std::string& error)
{
    std::ifstream pidFile(folder_ + "/data/postmaster.pid");
    int postmaster = 0;
    // The first line of postmaster.pid is the process id. Zero or a negative number must not get
    // to kill(), which would take it for a process group or for every process.
    if (!(pidFile >> postmaster) || postmaster <= 0) {
        error = "cannot read postmaster.pid";
        return false;
    }
    // The postmaster first, so that it starts no new child meanwhile.
    if (::kill(postmaster, SIGSTOP) != 0) {
        error = "cannot stop the postmaster";
        return false;
    }
    frozen_.push_back(postmaster);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only names made of digits are processes; this also keeps std::stoi from throwing on the
        // other entries.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int pid = std::stoi(name);
        // Only processes that were really stopped are recorded. A child that has ended meanwhile
        // fails one of the two conditions and is passed over.
        if (ParentOf(pid) == postmaster && ::kill(pid, SIGSTOP) == 0) frozen_.push_back(pid);
    }
    return true;
}

void PostgresCluster::Thaw()
{
    // With nothing frozen this does nothing, so it may be called at any time and more than once.
    for (const int pid : frozen_) ::kill(pid, SIGCONT);
    frozen_.clear();
}

PostgresCluster* PostgresCluster::Shared(std::string& reason)
{
    // The statics last until the process exits, when the cluster's destructor removes it. A
    // failure is kept as well, so later calls return its reason at once instead of trying initdb
    // again.
    static std::mutex mutex;
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    std::lock_guard lock(mutex);
    if (!cluster && failure.empty()) {
        // The constructor is private, which std::make_unique could not reach. If Initialise()
        // fails, made is destroyed here and takes a half-built folder with it.
        std::unique_ptr<PostgresCluster> made(new PostgresCluster());
        std::string error;
        if (made->Initialise(error)) {
            cluster = std::move(made);
        } else {
            failure = error;
        }
    }
    reason = failure;
    return cluster.get();
}

bool PostgresCluster::RunAsOwner(const std::string& program, const std::vector<std::string>& args,
                                 std::string& error)
{
    std::vector<std::string> all;
    std::string path = binDir_ + "/" + program;
    if (!owner_.empty()) {
        // As root the call becomes runuser -u OWNER -- PROGRAM ARGS; the double dash keeps runuser
        // from reading options such as -D as its own.
        all = {"-u", owner_, "--", path};
        path = kRunUser;
    }
    all.insert(all.end(), args.begin(), args.end());
    const auto result = ombrix::test::RunProgram(path, all, "", folder_);
    if (result.exit_code == 0) return true;
    error = program + " failed: " + result.err + result.out;
    return false;
}

bool PostgresCluster::Initialise(std::string& error)
{
    binDir_ = FindBinDir();
    if (binDir_.empty()) {
        error =
            "PostgreSQL's server programs (initdb, pg_ctl) are not installed under "
            "/usr/lib/postgresql/*/bin (Debian package postgresql)";
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-pg-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place. folder_ is set only after it
    // succeeds, so the destructor never removes a folder that was not made here.
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a folder for the cluster";
        return false;
    }
    folder_ = pattern;
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        if (user == nullptr) user = ::getpwnam("nobody");
        if (user == nullptr || !std::filesystem::exists(kRunUser)) {
            error = "running as root, and neither a postgres nor a nobody user with runuser";
            return false;
        }
        // From here on RunAsOwner() switches to this user. The folder must change hands too, since
        // mkdtemp opens it to its creator alone and initdb has to write in it.
        owner_ = user->pw_name;
        if (::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            error = "cannot give the cluster folder to " + owner_;
            return false;
        }
    }
    // Between 20000 and 39999: process 45678 gets 25678. No TCP port is opened; the number only
    // becomes part of the socket's file name.
    port_ = 20000 + static_cast<int>(::getpid() % 20000);
    if (!RunAsOwner("initdb",
                    {"-D", folder_ + "/data", "-U", kSuperUser, "--auth=trust", "--no-sync",
                     "--no-locale", "-E", "UTF8"},
                    error)) {
        return false;
    }
    return Start(error);
}

bool PostgresCluster::Start(std::string& error)
{
    // Only the unix socket in the cluster's own folder; fsync off: the data is thrown away.
    const std::string options = "-h '' -k " + folder_ + " -p " + std::to_string(port_) +
                                " -c fsync=off -c max_connections=200";
    // With -w pg_ctl returns once the server is ready, waiting up to 60 seconds, so callers can
    // connect straight after. The options string is a single argument, which pg_ctl passes on to
    // the server.
    if (!RunAsOwner("pg_ctl",
                    {"-D", folder_ + "/data", "-l", folder_ + "/log", "-w", "-t", "60", "-o",
                     options, "start"},
                    error)) {
        return false;
    }
    running_ = true;
    return true;
}

bool PostgresCluster::Stop(std::string& error)
{
    if (!RunAsOwner("pg_ctl", {"-D", folder_ + "/data", "-w", "-t", "60", "-m", "fast", "stop"},
                    error)) {
        return false;
    }
    // Cleared only after success; after a failed stop the destructor still tries to shut the
    // server down.
    running_ = false;
    return true;
}

PostgresCluster::~PostgresCluster()
{
    // Stopped processes would not act on the shutdown request until continued, and pg_ctl would
    // wait out its time limit.
    Thaw();
    std::string error;
    if (running_) {
        // An immediate stop skips the final checkpoint, which is no loss because the data is
        // deleted next.
        RunAsOwner("pg_ctl", {"-D", folder_ + "/data", "-w", "-t", "60", "-m", "immediate", "stop"},
                   error);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

std::string PostgresCluster::Uri(const std::string& database) const
{
    // The URI names no host before the database; libpq takes the host parameter, which starts with
    // a slash, as the folder of the unix socket.
    return "postgresql:///" + database + "?host=" + folder_ + "&port=" + std::to_string(port_) +
           "&user=" + kSuperUser;
}

std::string PostgresCluster::NewDatabase(std::string& error)
{
    // Counted up before the attempt, so a name is not tried twice even after a failure. The first
    // is ombrix_test_1.
    const std::string name = "ombrix_test_" + std::to_string(++databases_);
    // CREATE DATABASE needs a connection to a database that already exists; initdb always makes
    // the one called postgres.
    PGconn* conn = PQconnectdb(Uri("postgres").c_str());
    std::string uri;
    // The connection object owns its error text, so the text is copied before PQfinish. A failed
    // connection has to be finished as well.
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            uri = Uri(name);
        } else {
            error = PQresultErrorMessage(result);
        }
        PQclear(result);
    }
    PQfinish(conn);
    return uri;
}

}  // namespace ombrix::server::testing
