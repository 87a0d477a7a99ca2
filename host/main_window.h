#pragma once

#include <QWidget>

#include <memory>

namespace quib {
class LayerSurface;
}

namespace quib::host {

// The one window the app library draws into. In overlay mode it floats above other windows,
// on every desktop, without a taskbar entry; otherwise it is an ordinary window.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;
    void setOverlay(bool on);
    bool overlay() const { return overlay_; }
    // Brings the window to the front with keyboard focus. In overlay mode the window takes the
    // keyboard only from here until it loses it again: clicks on it otherwise leave the keyboard
    // with the application the user is in.
    void activate();
    bool takesFocus() const { return takesFocus_; }
    // On a Wayland compositor with the layer shell, the layer surface the window is; else null.
    const LayerSurface* layerSurface() const { return layer_.get(); }
    // The first frame has gone to the screen.
    bool firstFrameShown() const { return firstFrameShown_; }

signals:
    // Once, soon after the first frame went to the screen.
    void firstFrame();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWindowState();
    void setTakesFocus(bool takes);
    void keyboardMaybeDone();
    WId nativeWindow();

    bool overlay_ = false;
    bool wantsKeyboard_ = false; // asked for through activate(), not lost since
    bool takesFocus_ = true;
    WId stateWindow_ = 0; // the native window that last got the overlay states
    bool firstFrameShown_ = false;
    bool statesTouched_ = false; // the window has been an overlay or on top
    std::unique_ptr<LayerSurface> layer_;
};

} // namespace quib::host
