#pragma once

#include "host/x11/hotkey_source.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

namespace quib {

// The two global shortcuts through the GlobalShortcuts portal: the desktop binds them (it may
// ask the user, who may pick other keys), and reports presses. Main thread only.
//
// registerHotkeys() answers true once the portal exists and the binding has been asked for;
// the desktop's answer comes later. Where the desktop has no such portal, or has refused the
// binding in this run, it answers false: the user binds the command line's --wake and --toggle
// in the desktop's keyboard settings.
class PortalHotkeySource final : public QObject, public HotkeySource {
    Q_OBJECT
public:
    explicit PortalHotkeySource(QDBusConnection bus);
    ~PortalHotkeySource() override;

    // Whether the desktop offers global shortcuts to applications (and has not refused ours).
    bool offered() const override;
    bool registerHotkeys() override;
    void unregisterHotkeys() override;
    void setOnPressed(std::function<void(int id)> onPressed) override { onPressed_ = std::move(onPressed); }
    void setOnReleased(std::function<void(int id)> onReleased) override { onReleased_ = std::move(onReleased); }
    // The ids the desktop has bound, once it answered.
    QStringList bound() const { return bound_; }

private slots:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);

private:
    void bind();
    void refused();
    void connectSignals(bool on);
    int hotkeyIdOf(const QString& portalId) const;

    QDBusConnection bus_;
    QDBusObjectPath session_;
    std::function<void(int)> onPressed_;
    std::function<void(int)> onReleased_;
    QStringList bound_;
    bool registered_ = false;
    bool refused_ = false;
    mutable int offered_ = -1;  // unknown until first asked
};

} // namespace quib
