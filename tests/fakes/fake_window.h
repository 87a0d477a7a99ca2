/*
 * Lets code that drives a window and asks about displays run without a desktop, keeping its state
 * in public fields that a test reads and sets. The window side holds the last value of each
 * setting, and its log gives the order of the prepare, show, hide, on-top and bounds calls; the
 * other setters and drags add no entry. The screen side answers from its own displays, and a
 * change to them reaches the listener only when the test calls displaysChanged.
 */
#pragma once

#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"

#include <QRectF>
#include <QStringList>

#include <functional>
#include <vector>

namespace quib::test {

// A window that only records what was done to it.
class FakeWindowManager final : public WindowManager {
public:
    void prepare(const WindowOptions& o) override
    {
        options = o;
        rect = QRectF(QPointF(), o.size);
        log << QStringLiteral("prepare");
    }
    void setShadow(bool on) override { shadow = on; }
    void setPreventClose(bool on) override { preventClose = on; }
    void show() override { visible = true; log << QStringLiteral("show"); }
    void hide() override { visible = false; log << QStringLiteral("hide"); }
    bool isVisible() const override { return visible; }
    void setAlwaysOnTop(bool on) override { alwaysOnTop = on; log << QStringLiteral("onTop:%1").arg(on); }
    QRectF bounds() const override { return rect; }
    void setBounds(const QRectF& r) override
    {
        rect = r;
        ++boundsSet;
        log << QStringLiteral("bounds");
    }
    QPointF position() const override { return rect.topLeft(); }
    // Moves the window with its size kept; unlike setBounds, this touches neither boundsSet nor
    // the log.
    void setPosition(const QPointF& p) override { rect.moveTopLeft(p); }
    void startDrag() override { ++drags; }

    WindowOptions options;
    QRectF rect;
    bool visible = false;
    bool shadow = true;
    bool preventClose = true;
    bool alwaysOnTop = true;
    int boundsSet = 0;
    int drags = 0;
    QStringList log;
};

// A primary display whose visible area is (0, 25) to (1440, 875) unless a test says otherwise,
// and the other displays a test adds.
class FakeScreenInfo final : public ScreenInfo {
public:
    DisplayInfo primaryDisplay() const override { return display; }
    std::optional<DisplayInfo> displayAt(QPointF point, double reach) const override
    {
        std::optional<DisplayInfo> nearest;
        double nearestDistance = reach;
        for (const DisplayInfo* d : all()) {
            const double distance = distanceTo(*d, point);
            // The reach is inclusive and a tie goes to the display listed first: with a reach of
            // 50 and two displays both 50 away, the first is taken and the second, not strictly
            // nearer, is passed over.
            if (distance <= nearestDistance && (!nearest || distance < nearestDistance)) {
                nearest = *d;
                nearestDistance = distance;
            }
        }
        return nearest;
    }
    QPointF cursorPosition() const override { return cursor; }
    void onDisplaysChanged(std::function<void()> changed) override { this->changed = std::move(changed); }

    // Tells the listener, as a desktop does after displays come or go.
    void displaysChanged()
    {
        if (changed)
            changed();
    }

    DisplayInfo display{QSizeF(1440, 900), QPointF(0, 25), QSizeF(1440, 850)};
    std::vector<DisplayInfo> others;
    QPointF cursor;
    std::function<void()> changed;

private:
    // The pointers hold only until `others` changes, so the list is built anew for each query.
    std::vector<const DisplayInfo*> all() const
    {
        std::vector<const DisplayInfo*> displays{&display};
        for (const DisplayInfo& d : others)
            displays.push_back(&d);
        return displays;
    }
};

} // namespace quib::test
