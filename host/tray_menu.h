#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quib::host
{

// The assistant's menu in the desktop's system tray: "Despertar a Quib" (id "wake"), "Ajustes…"
// ("settings"), "Encender / apagar a Quib" ("power"), a separator and "Salir de Velmora Quib"
// (Ctrl+Q). The menu and its actions exist, and work, even where the desktop has no tray;
// the icon shows up once a tray is there. Main thread only.
class TrayMenu : public QObject
{
    Q_OBJECT
  public:
    // `onPick` gets the id of the first three items; `onQuit` runs for the last one alone.
    TrayMenu(std::function<void(const QString& id)> onPick, std::function<void()> onQuit,
             QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu& menu() { return *menu_; }
    QSystemTrayIcon& icon() { return *icon_; }

    // Quib, drawn by the character painter at whatever size and scale the tray shows it.
    static QIcon trayIcon();

  private:
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_; // child of this object
};

} // namespace quib::host
