#pragma once

#include "host/a11y/atspi_bus.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/desktop_entries.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace quib {

// Which other application's window is in front, as the accessibility tree tells it, where the
// compositor tells no client (GNOME). Asked when wanted, and again whenever an application tells
// the tree that one of its windows became active (so the one before Quib's is known even when
// nothing asked while it was in front); never polled. Windows get ids of their own for this run;
// their applications are named as their desktop entries name them. Main thread only.
class AccessibleWindows final : public QObject {
    Q_OBJECT
public:
    AccessibleWindows();
    ~AccessibleWindows() override;

    // Asks which window is active now; `done` runs afterwards (never inside the call).
    void refresh(std::function<void()> done);
    // The last window of another application found active; none before any.
    std::optional<ExternalWindow> last() const { return last_; }
    // Whether `window` (an id from last()) is the active one now.
    void isFront(unsigned long window, std::function<void(bool)> done);

private slots:
    void onWindowActivated();

private:
    void listen();
    unsigned long idOf(const AccessibleRef& window);
    std::optional<QString> nameOf(const QString& application, qint64 pid);

    AtspiBus bus_;
    DesktopEntries entries_;
    std::map<std::pair<QString, QString>, unsigned long> ids_;
    unsigned long nextId_ = 1;
    std::optional<ExternalWindow> last_;
    QString eventsConnection_;
};

} // namespace quib
