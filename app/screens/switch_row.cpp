/*
 * Lays out the texts beside a ToggleSwitch and forwards the switch's toggled() signal to the
 * callback given at construction.
 */
#include "app/screens/switch_row.h"

#include "app/screens/theme.h"
#include "app/screens/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quib {

SwitchRow::SwitchRow(const QString& title, const QString& subtitle,
                     std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), switch_(new ToggleSwitch)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* heading = new QLabel(title);
    heading->setFont(Theme::font(15, 600));
    texts->addWidget(heading);
    // Without a subtitle no label is created, so the row doesn't keep an empty line and its
    // spacing.
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle);
        sub->setWordWrap(true);
        sub->setFont(Theme::font(12.5, 400));
        QPalette muted = sub->palette();
        muted.setColor(QPalette::WindowText, QColor::fromRgba(Theme::kMuted));
        sub->setPalette(muted);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(switch_, &ToggleSwitch::toggled, this, [onToggle = std::move(onToggle)](bool on) {
        // An empty std::function throws when called, so a row without a callback just toggles.
        if (onToggle)
            onToggle(on);
    });
}

// ToggleSwitch::setOn() emits no toggled(), so a refresh that shows a stored value doesn't write
// it back through onToggle.
void SwitchRow::setOn(bool on)
{
    switch_->setOn(on);
}

} // namespace quib
