/*
 * Offers a fixed table of shortcuts to the desktop portal over D-Bus and turns the portal's
 * signals into calls of the pressed and released callbacks. Registering connects the signals and
 * asks for a session; the answer brings the session handle, and bind() then sends the table under
 * it. Both answers arrive later, so their handlers first check that the object still exists and
 * that registered_ still holds. A refusal at either step undoes the registration and blocks new
 * ones for the life of the object.
 */
#include "host/wayland/portal_hotkey_source.h"

#include "host/wayland/portal_request.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>

namespace quib {

namespace {

const QString kGlobalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr std::chrono::milliseconds kAnswerLimit{120000};

// What the portal is told of each shortcut: id, Spanish description, the keys we would like.
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

// Writes the entry as one D-Bus structure, a string followed by a string-to-variant map, which is
// the shape BindShortcuts takes. The reading operator below must keep the same field order.
QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

struct Shortcut {
    int hotkeyId;
    const char* portalId;
    const char* description;
    const char* trigger;
};

// portalId travels to the desktop and comes back in its signals, where hotkeyIdOf() maps it to
// hotkeyId. Descriptions are decoded as UTF-8, but ids and triggers as Latin-1, so keep those two
// plain ASCII.
const Shortcut kShortcuts[] = {
    {HotkeySource::kWakeId, "wake", "Despertar a Quib y empezar a escuchar", "LOGO+SHIFT+o"},
    {HotkeySource::kPowerId, "toggle", "Encender o apagar a Quib del todo", "LOGO+ALT+o"},
};

} // namespace

} // namespace quib

// The macro specialises a Qt template, so it has to stand at global scope; that is why the
// namespace is closed and reopened around it.
Q_DECLARE_METATYPE(quib::ShortcutEntry)

namespace quib {

PortalHotkeySource::PortalHotkeySource(QDBusConnection bus) : bus_(std::move(bus))
{
    // Teaches QtDBus to use the stream operators above. Without both registrations the list that
    // bind() wraps in a QVariant could not be marshalled.
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
    askPortalOffers(bus_, kGlobalShortcuts, this, [this](bool offered) {
        // offered() may have settled the question with its own blocking query in the meantime; the
        // first answer stands.
        if (offered_ < 0)
            offered_ = offered ? 1 : 0;
    });
}

PortalHotkeySource::~PortalHotkeySource()
{
    unregisterHotkeys();
}

bool PortalHotkeySource::offered() const
{
    // Asked when made; the answer is waited for briefly only when it has not come yet.
    if (offered_ < 0)
        if (const auto offered = portalOffers(bus_, kGlobalShortcuts, kPortalOffersWait))
            offered_ = *offered ? 1 : 0;
    // If the query ran out of time, offered_ is still -1: this call says false, and the next one
    // asks again.
    return offered_ == 1 && !refused_;
}

void PortalHotkeySource::refused()
{
    // The keys will not work: the settings then show how to bind them in the desktop instead.
    unregisterHotkeys();
    // Not reset anywhere, so offered() stays false and registerHotkeys() cannot ask the desktop a
    // second time.
    refused_ = true;
}

bool PortalHotkeySource::registerHotkeys()
{
    if (registered_)
        return true;
    if (!offered())
        return false;
    // Set before the request goes out, because the answer handlers treat a false value as
    // "unregistered while waiting" and drop the answer.
    registered_ = true;
    connectSignals(true);
    const QVariantMap create{{QStringLiteral("session_handle_token"), PortalRequest::freshToken()}};
    PortalRequest::start(bus_, kGlobalShortcuts, QStringLiteral("CreateSession"), {create}, kAnswerLimit,
                         [self = QPointer(this)](const PortalAnswer& answer) {
                             // The request does not belong to this object and can outlive it,
                             // hence the QPointer; the second test catches an unregisterHotkeys()
                             // during the wait.
                             if (!self || !self->registered_)
                                 return;
                             if (answer.response != PortalAnswer::kGranted)
                                 return self->refused();
                             // The portal sends this handle as a plain string, not as an object
                             // path, so it is converted here.
                             self->session_ = QDBusObjectPath(answer.results.value(QStringLiteral("session_handle")).toString());
                             self->bind();
                         });
    return true;
}

void PortalHotkeySource::bind()
{
    // The first table row, for example, becomes the id "wake" with a map holding its description
    // and preferred_trigger "LOGO+SHIFT+o".
    QList<ShortcutEntry> entries;
    for (const Shortcut& shortcut : kShortcuts)
        entries.append({QString::fromLatin1(shortcut.portalId),
                        {{QStringLiteral("description"), QString::fromUtf8(shortcut.description)},
                         {QStringLiteral("preferred_trigger"), QString::fromLatin1(shortcut.trigger)}}});
    // The options map must stay the last argument: PortalRequest::start takes it off the end to
    // add its handle_token.
    PortalRequest::start(bus_, kGlobalShortcuts, QStringLiteral("BindShortcuts"),
                         {QVariant::fromValue(session_), QVariant::fromValue(entries), QString(), QVariantMap()},
                         kAnswerLimit, [self = QPointer(this)](const PortalAnswer& answer) {
                             if (!self || !self->registered_)
                                 return;
                             if (answer.response != PortalAnswer::kGranted)
                                 return self->refused();
                             // A nested list arrives as a QDBusArgument that is not decoded yet.
                             // If the key is missing or of another type, given stays empty and the
                             // binding ends up as refused.
                             const QVariant shortcuts = answer.results.value(QStringLiteral("shortcuts"));
                             QList<ShortcutEntry> given;
                             if (shortcuts.canConvert<QDBusArgument>())
                                 shortcuts.value<QDBusArgument>() >> given;
                             self->bound_.clear();
                             for (const ShortcutEntry& entry : given)
                                 self->bound_.append(entry.id);
                             // Granted with no key bound (seen on some desktops): the keys will
                             // not work, so they count as refused.
                             if (self->bound_.isEmpty())
                                 self->refused();
                         });
}

void PortalHotkeySource::unregisterHotkeys()
{
    if (!registered_)
        return;
    // Cleared first, so an answer still under way is ignored. The early return above makes a
    // second call, such as the destructor's after a refusal, do nothing.
    registered_ = false;
    bound_.clear();
    connectSignals(false);
    if (!session_.path().isEmpty()) {
        bus_.send(QDBusMessage::createMethodCall(kPortalService, session_.path(),
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")));
        // Emptied so that the session is closed once, and so that signals carrying the old handle
        // no longer match.
        session_ = QDBusObjectPath();
    }
}

void PortalHotkeySource::connectSignals(bool on)
{
    // Activated is the press; Deactivated, which not every desktop sends, the release.
    const std::pair<const char*, const char*> signalSlots[] = {
        {"Activated", SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))},
        {"Deactivated", SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap))},
    };
    // Disconnecting works only with the same arguments as connecting, so both go through this one
    // table.
    for (const auto& [name, slot] : signalSlots) {
        if (on)
            bus_.connect(kPortalService, kPortalPath, kGlobalShortcuts, QString::fromLatin1(name), this, slot);
        else
            bus_.disconnect(kPortalService, kPortalPath, kGlobalShortcuts, QString::fromLatin1(name), this, slot);
    }
}

// Returns 0 for an id that is not in the table. Both signal handlers read 0 as "not ours", so no
// row may use 0 as its hotkeyId.
int PortalHotkeySource::hotkeyIdOf(const QString& portalId) const
{
    for (const Shortcut& shortcut : kShortcuts)
        if (portalId == QLatin1String(shortcut.portalId))
            return shortcut.hotkeyId;
    return 0;
}

void PortalHotkeySource::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                     const QVariantMap&)
{
    // The signals are subscribed without regard to session, so the handle has to be compared here.
    if (session != session_ || !onPressed_)
        return;
    if (const int hotkeyId = hotkeyIdOf(id))
        onPressed_(hotkeyId);
}

void PortalHotkeySource::onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                       const QVariantMap&)
{
    // Releases get the same session check but depend on their own callback; a caller that set only
    // onPressed_ is not disturbed by them.
    if (session != session_ || !onReleased_)
        return;
    if (const int hotkeyId = hotkeyIdOf(id))
        onReleased_(hotkeyId);
}

} // namespace quib
