#pragma once
// The commands on standard input, one per line, read as they come without blocking the event
// loop; the end of the input is reported once.

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace ombrix::news {

class CommandInput : public QObject
{
    Q_OBJECT
public:
    explicit CommandInput(QObject* parent = nullptr);

signals:
    // A line without its "\n" (and without a "\r" before it).
    void commandReceived(const QByteArray& line);
    // The input ended or could not be read; nothing is reported after it.
    void ended();

private:
    void ReadAvailable();

    QSocketNotifier* notifier_;
    QByteArray pending_;
};

}  // namespace ombrix::news
