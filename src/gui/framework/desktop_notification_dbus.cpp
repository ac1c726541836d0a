#include "gui/framework/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include <cstdlib>

namespace ombrix::framework {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kActionKey = QStringLiteral("open");
constexpr int kAnswerWithinMs = 500;

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A session bus connection of our own, made from the address the process has now.
struct DesktopNotification::Bus
{
    explicit Bus(const QString& name)
        : name(name),
          connection(QDBusConnection::connectToBus(
              QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")), name))
    {}
    ~Bus() { QDBusConnection::disconnectFromBus(name); }

    QString name;
    QDBusConnection connection;
};

DesktopNotification::DesktopNotification(QObject* parent) : QObject(parent) {}

DesktopNotification::~DesktopNotification()
{
    Close();
    if (!bus_) return;
    // The signal matches go with the connection, before it is let go.
    bus_->connection.disconnect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                SLOT(OnActionInvoked(uint, QString)));
    bus_->connection.disconnect(kService, kPath, kService, QStringLiteral("NotificationClosed"),
                                this, SLOT(OnClosed(uint, uint)));
}

bool DesktopNotification::Show(std::string_view appName, std::string_view iconName,
                               std::string_view summary, std::string_view actionText,
                               std::function<void()> onAction)
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    if (!bus_) {
        bus_ = std::make_unique<Bus>(
            QStringLiteral("ombrix-notification-%1").arg(reinterpret_cast<quintptr>(this)));
        if (!bus_->connection.isConnected()) {
            bus_.reset();
            return false;
        }
        bus_->connection.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                                 SLOT(OnActionInvoked(uint, QString)));
        bus_->connection.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"),
                                 this, SLOT(OnClosed(uint, uint)));
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    notify << Text(appName) << shown_ << Text(iconName) << Text(summary) << QString()
           << QStringList{kActionKey, Text(actionText)} << QVariantMap() << -1;
    // Asked from the user-interface thread: a notification daemon that does not answer soon
    // costs the window at most this long, instead of the bus's 25 s.
    const QDBusReply<unsigned> reply = bus_->connection.call(notify, QDBus::Block, kAnswerWithinMs);
    if (!reply.isValid()) return false;
    shown_ = reply.value();
    onAction_ = std::move(onAction);
    return true;
}

void DesktopNotification::Close()
{
    if (!bus_ || shown_ == 0) return;
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                        QStringLiteral("CloseNotification"));
    close << shown_;
    bus_->connection.send(close);
    shown_ = 0;
    onAction_ = nullptr;
}

void DesktopNotification::OnActionInvoked(uint id, const QString& action)
{
    if (id == 0 || id != shown_ || action != kActionKey) return;
    shown_ = 0;
    // A copy: the handler may show a new notification.
    const std::function<void()> handler = std::move(onAction_);
    if (handler) handler();
}

void DesktopNotification::OnClosed(uint id, uint)
{
    if (id == shown_) shown_ = 0;
}

}  // namespace ombrix::framework
