#pragma once

#include "app/screens/icons.h"

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QLabel;

#include <memory>
#include <vector>

namespace quib {

class Clock;
class OrangeButton;
class TimerHandle;

// The four system permissions Quib needs, each with its state and a button to ask for it, plus
// "Permitir todos"; and, where the desktop has it switched off, applications publishing what
// they show ("Accesibilidad de las aplicaciones"). Keeps itself current by asking the host for every status once a second
// while it exists (first when it is first shown); answers arriving after it has gone are
// dropped. Host failures count as "denied".
class PermissionsList : public QWidget {
    Q_OBJECT

public:
    struct Perm {
        QString kind;
        QString title;
        QString explanation;
        Icon icon;
    };
    static const std::vector<Perm>& perms();

    explicit PermissionsList(Clock& clock, QWidget* parent = nullptr);
    ~PermissionsList() override;

    // Last status the host reported per kind; empty until the first answer.
    const QMap<QString, QString>& statuses() const { return statuses_; }

    // Queries every kind in order and shows what changed.
    QCoro::Task<> refreshStatuses();
    // Requests one permission, opens its system settings page when that is the way to grant
    // it, then refreshes without waiting.
    QCoro::Task<> ask(QString kind);
    // What the desktop will show when a permission is asked for, where it asks (Wayland's portals).
    static QString desktopDialog(const QString& kind);
    // Shown instead of it once the desktop has refused (or could not ask), until granted.
    static QString refusedByDesktop();
    // The explanation under each shown permission's title, in table order.
    QStringList explanations() const;
    // Asks for every permission not known to be granted, 600 ms apart.
    QCoro::Task<> askAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QWidget* row;
        QWidget* check;
        OrangeButton* allow;
        QLabel* explanation;
    };
    static QCoro::Task<> refreshFor(QPointer<PermissionsList> self);
    static QCoro::Task<> askFor(QPointer<PermissionsList> self, QString kind);
    static QCoro::Task<> askAllFor(QPointer<PermissionsList> self, Clock* clock);
    static QCoro::Task<> showSession(QPointer<PermissionsList> self);
    void showStatuses();
    // Whether the kind has a row: not where the desktop has no such thing.
    bool offered(const QString& kind) const;
    void showExplanations();

    Clock& clock_;
    QMap<QString, QString> statuses_;
    std::unique_ptr<TimerHandle> timer_;
    OrangeButton* allowAll_;
    std::vector<Row> rows_;
    bool wayland_ = false;
    QSet<QString> refused_;
    bool appAccessibilityOffered_ = false;
};

} // namespace quib
