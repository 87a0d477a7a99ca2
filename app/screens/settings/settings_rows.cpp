/*
 * Builds the small widgets that the sections share and empties their row lists. The builders
 * return widgets without a parent, so the caller must add them to a layout to give them an owner.
 * Tap actions are passed in as functions, and clearRows() allows for such a function removing the
 * very row it belongs to.
 */
#include "app/screens/settings/settings_rows.h"

#include "app/screens/round_icon_button.h"
#include "app/screens/theme.h"
#include "app/screens/wheel_guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>

namespace quib::settings_rows {

QLabel* textLabel(const QString& text, double px, int weight, bool muted)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(Theme::font(px, weight));
    if (muted) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
        label->setPalette(pal);
    }
    return label;
}

QPushButton* textButton(const QString& label, std::function<void()> onTap)
{
    auto* button = new QPushButton(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(14, 700));
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #C84600; background: transparent; border: none; border-radius: 14px;"
        "  padding: 6px 12px; }"
        "QPushButton:hover { background: rgba(255,107,0,0.10); }"));
    // The function is moved into the connection and lives as long as the button. It must not be
    // empty, as it is called without a test.
    QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QSlider* slider(int min, int max)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(min, max);
    s->setPageStep(1);
    s->setCursor(Qt::PointingHandCursor);
    WheelGuard::guard(s);
    return s;
}

QWidget* removableRow(std::optional<Icon> icon, const QString& text, std::function<void()> onRemove)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    if (icon) {
        auto* mark = new QLabel;
        mark->setFixedSize(22, 22);
        // Drawn in device pixels to stay sharp: at a ratio of 2 the pixmap is 44 by 44, yet it is
        // painted and laid out as 22 by 22.
        QPixmap pm(QSize(22, 22) * mark->devicePixelRatioF());
        pm.setDevicePixelRatio(mark->devicePixelRatioF());
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        Icons::paint(p, *icon, QRectF(0, 0, 22, 22), Theme::orange());
        p.end();
        mark->setPixmap(pm);
        line->addWidget(mark);
    }
    auto* label = textLabel(text, 14, 500);
    if (icon) {
        // Long paths are cut with an ellipsis.
        label->setWordWrap(false);
        label->setMinimumWidth(40);
        // Ignored makes the layout disregard the text's own width, so a long path cannot widen the
        // card; the tooltip keeps the path in full.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setToolTip(text);
        label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideMiddle, 440));
    }
    line->addWidget(label, 1);
    line->addWidget(new RoundIconButton(Icon::close, 28, QStringLiteral("Quitar"), std::move(onRemove)));
    return row;
}

void clearRows(QLayout* rows)
{
    // takeAt() gives up the item but leaves its widget a child of the card, so both have to be
    // deleted here.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The row's own button may be the one whose tap led here.
            w->hide();
            // Deletion waits for the event loop, so the tapped button and its function last until
            // the tap is handled. Hiding it first keeps the old row from being drawn meanwhile.
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace quib::settings_rows
