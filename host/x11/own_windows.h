#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace quib {

// Takes this process's windows off the screen for a screenshot and brings them back after.
class OwnWindows {
public:
    virtual ~OwnWindows() = default;
    // Hides every window of ours that is on screen; returns their native window ids.
    virtual std::vector<unsigned long> hide() = 0;
    // Shows again what hide() took away, without taking the keyboard focus from anyone.
    virtual void restore() = 0;
};

// The visible top-level widgets of this process. Open menus and tooltips are closed, not restored;
// the tray icon stays where it is: it is part of the desktop's panel.
class VisibleTopLevelWidgets final : public OwnWindows {
public:
    std::vector<unsigned long> hide() override;
    void restore() override;

private:
    std::vector<QPointer<QWidget>> hidden_;
};

} // namespace quib
