// ombrix-child-end-at-exit: a program whose child ignores SIGTERM and the end of its input, and
// which ends with that child still running, the way the client ends with its news program. It
// prints "child PID" once the child runs, then hands the child to EndChildProcess and returns:
// the application object's end must end the child.

#include "gui/framework/child_process_end.h"

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    auto child = std::make_unique<QProcess>();
    // SIGTERM stays ignored across exec; sleep does not read its input.
    child->start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo up; exec sleep 300")});
    if (!child->waitForStarted() || !child->waitForReadyRead()) return 1;
    std::printf("child %lld\n", static_cast<long long>(child->processId()));
    std::fflush(stdout);
    ombrix::framework::EndChildProcess(std::move(child), std::chrono::seconds(2));
    return 0;
}
