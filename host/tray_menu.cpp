#include "host/tray_menu.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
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
    {"settings", QStringLiteral("Ajustes\u2026")},
    {"power", QStringLiteral("Encender / apagar a Quib")},
};

QPixmap paintFace(int sizePx)
{
    QPixmap pixmap(sizePx, sizePx);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(sizePx / 64.0, sizePx / 64.0);
    // An orange pill-shaped body with a soft top light, two eyes and a smile.
    QLinearGradient body(0, 8, 0, 56);
    body.setColorAt(0, QColor(0xFF, 0xA6, 0x3D));
    body.setColorAt(1, QColor(0xF2, 0x6B, 0x1D));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 8, 56, 48), 24, 24);
    p.setBrush(QColor(0x3A, 0x1E, 0x0E));
    p.drawEllipse(QRectF(19, 24, 7, 10));
    p.drawEllipse(QRectF(38, 24, 7, 10));
    QPainterPath smile;
    smile.moveTo(23, 40);
    smile.quadTo(32, 48, 41, 40);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x3A, 0x1E, 0x0E), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(smile);
    return pixmap;
}

} // namespace

TrayMenu::TrayMenu(std::function<void(const QString&)> onPick, std::function<void()> onQuit, QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()), icon_(new QSystemTrayIcon(this))
{
    for (const Item& item : kItems)
        menu_->addAction(item.title)->setData(QString::fromLatin1(item.id));
    menu_->addSeparator();
    QAction* quit = menu_->addAction(QStringLiteral("Salir de Velmora Quib"));
    quit->setData(kQuitId);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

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

TrayMenu::~TrayMenu()
{
    icon_->setContextMenu(nullptr);
}

QIcon TrayMenu::trayIcon()
{
    const QIcon application = QGuiApplication::windowIcon();
    return application.isNull() ? paintedFace() : application;
}

QIcon TrayMenu::paintedFace()
{
    QIcon icon;
    for (int sizePx : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(paintFace(sizePx));
    return icon;
}

} // namespace quib::host
