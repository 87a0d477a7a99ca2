/*
 * Builds one menu whose actions carry a string id as data, and hangs it on the tray icon. A pick
 * arrives through QMenu::triggered, where the id decides between the quit callback and the pick
 * callback. Pausing rewrites the text and id of a single action, so the handler keeps no listening
 * state.
 */
#include "host/tray_menu.h"

#include "host/layout/install_layout.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace quib::host {

namespace {

const QString kQuitId = QStringLiteral("quit");

struct Item {
    const char* id;
    QString title;
};

const Item kItems[] = {
    {"wake", QStringLiteral("Despertar a Quib")},
    {"stop", QStringLiteral("Callar a Quib")},
    {"settings", QStringLiteral("Ajustes\u2026")},
    {"power", QStringLiteral("Encender / apagar a Quib")},
};

} // namespace

TrayMenu::TrayMenu(std::function<void(const QString&)> onPick, std::function<void()> onQuit, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(new QSystemTrayIcon(this))
{
    for (const Item& item : kItems)
        menu_->addAction(item.title)->setData(QString::fromLatin1(item.id));
    // Added blank to fix its place after the table's items; setListening fills in text and id, and
    // needs listen_ set first.
    listen_ = menu_->addAction(QString());
    setListening(true);
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Salir de Velmora Quib"));
    quit->setData(kQuitId);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    // The id is read at click time, so the pause item reports what it currently offers: after
    // setListening(false), a click passes "listenOn" to onPick.
    connect(menu_.get(), &QMenu::triggered, this, [onPick = std::move(onPick), onQuit = std::move(onQuit)](QAction* action) {
        const QString id = action->data().toString();
        if (id.isEmpty())
            return;
        if (id == kQuitId)
            onQuit();
        else
            onPick(id);
    });

    icon_->setIcon(trayIcon());
    icon_->setToolTip(QStringLiteral("Velmora Quib"));
    icon_->setContextMenu(menu_.get());
    // A left click opens the same menu, as a status-bar item does.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
    icon_->show();
}

void TrayMenu::setListening(bool on)
{
    listen_->setText(on ? QStringLiteral("Dejar de escuchar") : QStringLiteral("Volver a escuchar"));
    listen_->setData(on ? QStringLiteral("listenOff") : QStringLiteral("listenOn"));
}

TrayMenu::~TrayMenu()
{
    // The icon is a child deleted by the QObject base, after menu_ is already destroyed, so it
    // must let go of the menu here.
    icon_->setContextMenu(nullptr);
}

QIcon TrayMenu::trayIcon()
{
    const QIcon application = QGuiApplication::windowIcon();
    return application.isNull() ? InstallLayout::ofProgram().appIcon() : application;
}

} // namespace quib::host
