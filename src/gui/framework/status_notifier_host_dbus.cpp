/*
 * Reads one property of the session bus's StatusNotifierWatcher with a blocking call, and counts a
 * missing bus, an error reply or a timeout as no host.
 */
#include "gui/framework/status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace ombrix::framework {

bool StatusNotifierHostPresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher")
        << QStringLiteral("IsStatusNotifierHostRegistered");
    // Bounds how long a watcher that does not answer can hold up the calling thread.
    constexpr int kTimeoutMs = 500;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Get returns the value wrapped in a D-Bus variant; an argument of another type unwraps to an
    // invalid QVariant, hence false.
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace ombrix::framework
