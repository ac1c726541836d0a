#pragma once
// ombrix-server with its demo database on 127.0.0.1 and a free port, for the tests of one suite.

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>

namespace ombrix::test {

class DemoService
{
public:
    // Empty problem() when the service is up.
    explicit DemoService(const std::string& serverProgram) : program_(serverProgram)
    {
        const auto init =
            RunProgram(program_, {"init", "--db", Database(), "--demo"}, "", dir_.path().string());
        if (init.exit_code != 0) {
            problem_ = "init failed: " + init.err;
            return;
        }
        // A suite logs in far more often than one client would: no login throttle.
        server_ = std::make_unique<BackgroundProgram>(
            program_,
            std::vector<std::string>{"serve", "--db", Database(), "--port", "0", "--address-burst",
                                     "0", "--backoff-after", "1000000"});
        const std::string line = server_->ReadLine();
        if (!line.starts_with("listening on ")) {
            problem_ = "serve did not start: " + line;
            return;
        }
        root_ = line.substr(13);
    }

    const std::string& problem() const { return problem_; }
    // "http://127.0.0.1:PORT/" and the service directory below it.
    const std::string& root() const { return root_; }
    std::string ServiceBase() const { return root_ + "newip/"; }
    std::string Database() const { return dir_.File("service.db"); }
    const TempDir& folder() const { return dir_; }
    const std::string& program() const { return program_; }

private:
    std::string program_;
    TempDir dir_;
    std::unique_ptr<BackgroundProgram> server_;
    std::string root_;
    std::string problem_;
};

}  // namespace ombrix::test
