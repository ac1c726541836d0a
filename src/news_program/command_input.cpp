/*
 * Turns the bytes arriving on standard input into one signal per line: a notifier wakes the
 * reader, which gathers bytes until a newline completes a command.
 */
#include "news_program/command_input.h"

#include <QSocketNotifier>

#include <unistd.h>

#include <cerrno>

namespace ombrix::news {
namespace {

// A line longer than this is no command of ours; it is dropped up to its end.
constexpr qsizetype kLongestLine = 4096;

}  // namespace

CommandInput::CommandInput(QObject* parent)
    : QObject(parent), notifier_(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &CommandInput::ReadAvailable);
}

void CommandInput::ReadAvailable()
{
    char buffer[512];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // 0 is the end of the input. The notifier is switched off first, as an ended input stays
    // readable and would wake the reader again and again.
    if (n <= 0) {
        notifier_->setEnabled(false);
        emit ended();
        return;
    }
    pending_.append(buffer, static_cast<qsizetype>(n));
    // One read may bring several lines or part of one: "show\nsh" reports "show" and keeps "sh"
    // for the next read.
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        emit commandReceived(line);
    }
    if (pending_.size() > kLongestLine) pending_.clear();
}

}  // namespace ombrix::news
