/*
 * Both fakes keep their state in public fields that a test can set beforehand or inspect
 * afterwards. The window also logs some calls by name, in order, so a test can check their
 * sequence as well as the final state.
 */
#pragma once

#include "app/platform/screen_info.h"
#include "app/platform/window_manager.h"

#include <QStringList>

namespace quib::test {

// A window that only records what was done to it.
class FakeWindowManager final : public WindowManager {
public:
    void prepare(const WindowOptions& o) override
    {
        options = o;
        // The window starts at (0, 0) with the requested size; any earlier position is lost.
        rect = QRectF(QPointF(), o.size);
        log << QStringLiteral("prepare");
    }
    void setShadow(bool on) override { shadow = on; }
    void setPreventClose(bool on) override { preventClose = on; }
    void show() override { visible = true; log << QStringLiteral("show"); }
    void hide() override { visible = false; log << QStringLiteral("hide"); }
    bool isVisible() const override { return visible; }
    // The flag is logged as a number: "onTop:1" or "onTop:0".
    void setAlwaysOnTop(bool on) override { alwaysOnTop = on; log << QStringLiteral("onTop:%1").arg(on); }
    QRectF bounds() const override { return rect; }
    void setBounds(const QRectF& r) override
    {
        rect = r;
        ++boundsSet;
        log << QStringLiteral("bounds");
    }
    QPointF position() const override { return rect.topLeft(); }
    // Moves the window and keeps its size, without a log entry or a change to boundsSet, which
    // counts setBounds() calls alone.
    void setPosition(const QPointF& p) override { rect.moveTopLeft(p); }
    void startDrag() override { ++drags; }

    WindowOptions options;
    QRectF rect;
    bool visible = false;
    // These flags start true, so switching one off leaves a visible change.
    bool shadow = true;
    bool preventClose = true;
    bool alwaysOnTop = true;
    int boundsSet = 0;
    int drags = 0;
    QStringList log;
};

// A display whose visible area is (0, 25) to (1440, 875) unless a test says otherwise.
class FakeScreenInfo final : public ScreenInfo {
public:
    DisplayInfo primaryDisplay() const override { return display; }
    QPointF cursorPosition() const override { return cursor; }

    DisplayInfo display{QSizeF(1440, 900), QPointF(0, 25), QSizeF(1440, 850)};
    QPointF cursor;
};

} // namespace quib::test
