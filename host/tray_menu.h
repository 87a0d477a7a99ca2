#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace quib::host {

// The assistant's menu in the desktop's system tray: "Despertar a Quib" (id "wake"), "Callar a
// Quib" ("stop"), "Ajustes…" ("settings"), "Encender / apagar a Quib" ("power"), "Dejar de
// escuchar" ("listenOff"; while paused "Volver a escuchar", "listenOn"), a separator and "Salir de
// Velmora Quib" (Ctrl+Q). The menu and its actions exist, and work, even where the desktop has no
// tray; the icon shows up once a tray is there. Main thread only.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    // `onPick` gets the id of the items above the separator; `onQuit` runs for the last one.
    TrayMenu(std::function<void(const QString& id)> onPick, std::function<void()> onQuit,
             QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu& menu() { return *menu_; }
    // What the pause item offers: pausing while Quib listens, resuming while it is paused.
    void setListening(bool on);
    QSystemTrayIcon& icon() { return *icon_; }

    // Quib's face, drawn by the character painter when the program was built: the
    // application's icon, else the icon files of the program's layout.
    static QIcon trayIcon();

private:
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_;  // child of this object
    QAction* listen_;
};

} // namespace quib::host
