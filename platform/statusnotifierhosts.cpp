#include "platform/statusnotifierhosts.h"

#include "platform/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer must not hold anything up for long.
constexpr int kAnswerMs = 1000;

} // namespace

StatusNotifierHosts::StatusNotifierHosts(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

StatusNotifierHosts::~StatusNotifierHosts() = default;

void StatusNotifierHosts::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_bus.isConnected())
        return;
    // A watcher that starts, restarts or goes (its panel quit) is asked anew.
    m_owner = new QDBusServiceWatcher(kWatcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
        if (owner.isEmpty())
            set(false);
        else
            ask();
    });
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.connect(kWatcher, kWatcherPath, kWatcher, QLatin1String(signal), this, SLOT(hostsChanged()));
    ask();
}

// Another host may still be there when one goes: the watcher says.
void StatusNotifierHosts::hostsChanged() { ask(); }

void StatusNotifierHosts::ask()
{
    QDBusMessage question = QDBusMessage::createMethodCall(kWatcher, kWatcherPath,
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
    question << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A later question supersedes one still on its way.
    delete m_asking;
    m_asking = new QDBusPendingCallWatcher(m_bus.asyncCall(question, kAnswerMs), this);
    connect(m_asking, &QDBusPendingCallWatcher::finished, this, &StatusNotifierHosts::answered);
}

void StatusNotifierHosts::waitForAnswer()
{
    if (!m_asking)
        return;
    // The answer may be handled inside the wait already.
    QDBusPendingCallWatcher* asking = m_asking;
    asking->waitForFinished();
    answered(asking);
}

void StatusNotifierHosts::answered(QDBusPendingCallWatcher* call)
{
    if (call != m_asking)
        return;
    m_asking = nullptr;
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // No watcher at all (nothing owns its name) is no host.
    if (reply.isError())
        qCDebug(lcPlatform, "no StatusNotifierItem host: %s", qPrintable(reply.error().message()));
    set(!reply.isError() && reply.value().variant().toBool());
}

void StatusNotifierHosts::set(bool registered)
{
    if (registered == m_registered)
        return;
    m_registered = registered;
    emit changed(registered);
}
