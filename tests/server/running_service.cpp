#include "server/running_service.h"

#include "server/admin/demo_data.h"

namespace ombrix::server::testing {

CheckLimits UnthrottledChecks()
{
    CheckLimits checks;
    checks.backoff.freeFailures = 1'000'000;
    checks.addressBurst = 0;
    return checks;
}

RunningService::RunningService(bool demo, Engine engine, DeadlineLimits limits, CheckLimits checks)
{
    location_ = NewDatabaseLocation(engine, dir_, "service.db", unavailable_);
    if (location_.empty()) return;
    auto admin = Database::Open(dbPath(), Database::Mode::Create);
    if (!admin) return;
    admin_ = std::move(*admin);
    if (!admin_->CreateSchema().ok()) return;
    if (demo) {
        const auto seed = DemoSeed();
        if (!seed || !admin_->SeedIfEmpty(seed->accounts, seed->lines, seed->release).ok()) {
            return;
        }
    }
    auto served = Database::Open(dbPath(), Database::Mode::Existing,
                                 static_cast<int>(kHttpWorkers + checks.hashWorkers));
    if (!served) return;
    served_ = std::move(*served);
    service_ = std::make_unique<HttpService>(*served_, limits, checks);
    const auto port = service_->Bind("127.0.0.1", 0);
    if (!port || *port <= 0) return;
    thread_ = std::thread([this] { service_->Run(); });
    port_ = *port;
}

RunningService::~RunningService()
{
    // After an early return there is no thread, and service_ may be null. Otherwise the join must
    // finish before the members that Run() uses are destroyed.
    if (thread_.joinable()) {
        service_->Stop();
        thread_.join();
    }
}

httplib::Client RunningService::Client() const
{
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(30, 0);
    return client;
}

namespace {

HttpAnswer ToAnswer(const httplib::Result& result)
{
    HttpAnswer answer;
    if (!result) return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.contentType = result->get_header_value("Content-Type");
    answer.retryAfter = result->get_header_value("Retry-After");
    return answer;
}

}  // namespace

HttpAnswer PostForm(httplib::Client& client, const std::string& path, const std::string& body)
{
    return ToAnswer(client.Post(path.c_str(), body, "application/x-www-form-urlencoded"));
}

HttpAnswer Get(httplib::Client& client, const std::string& path)
{
    return ToAnswer(client.Get(path.c_str()));
}

}  // namespace ombrix::server::testing
