#include "host/wayland/accessible_windows.h"

#include "host/a11y/accessible_front_window.h"

#include <QFile>
#include <QFileInfo>

namespace quib {

void AccessibleWindows::refresh(std::function<void()> done)
{
    QCoro::connect(
        findAccessibleFrontWindow(bus_), this,
        [this, done = std::move(done)](const std::optional<AccessibleFrontWindow>& front) {
            if (front)
                last_ = ExternalWindow{idOf(front->window), nameOf(front->application, front->pid), front->title};
            done();
        });
}

void AccessibleWindows::isFront(unsigned long window, std::function<void(bool)> done)
{
    QCoro::connect(findAccessibleFrontWindow(bus_), this,
                   [this, window, done = std::move(done)](const std::optional<AccessibleFrontWindow>& front) {
                       done(front && idOf(front->window) == window);
                   });
}

unsigned long AccessibleWindows::idOf(const AccessibleRef& window)
{
    const auto [it, added] = ids_.try_emplace({window.service, window.path}, nextId_);
    if (added)
        ++nextId_;
    return it->second;
}

std::optional<QString> AccessibleWindows::nameOf(const QString& application, qint64 pid)
{
    // The toolkit names the application after its program or its application id, as a window
    // class would be; the program file is the other clue.
    const QString program =
        pid ? QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName() : QString();
    if (auto named = entries_.nameForWindowClass(application, program.isEmpty() ? application : program))
        return named;
    if (!application.isEmpty())
        return application;
    return std::nullopt;
}

} // namespace quib
