/*
 * Places a text field and a round send button inside a white pill that is painted by hand, and
 * routes both Return and the button through send() to the callback given at construction.
 */
#include "app/screens/input_row.h"

#include "app/screens/round_icon_button.h"
#include "app/screens/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace quib {

namespace {
constexpr int kShadowMargin = 10;
constexpr int kHeight = 52;
constexpr int kSendPx = 38;
} // namespace

InputRow::InputRow(std::function<void(QString)> onSend, QWidget* parent)
    : QWidget(parent), onSend_(std::move(onSend))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 52 + 2 * 10 = 72 px. The layout's margins of 17 px above and below leave 38 px, exactly
    // kSendPx, so these numbers must change together.
    setFixedHeight(kHeight + 2 * kShadowMargin);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kShadowMargin + 18, kShadowMargin + 7, kShadowMargin + 7,
                            kShadowMargin + 7);
    row->setSpacing(8);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("bare"));
    field_->setPlaceholderText(QStringLiteral("Escríbele a Quib…"));
    field_->setFont(Theme::font(15, 500));
    row->addWidget(field_, 1);
    send_ = new RoundIconButton(Icon::arrowUp, kSendPx, QStringLiteral("Enviar"), [this] { send(); });
    send_->setFilled(true);
    row->addWidget(send_);
    connect(field_, &QLineEdit::returnPressed, this, &InputRow::send);
}

void InputRow::send()
{
    const QString text = field_->text();
    // Cleared before the callback runs, so anything the callback puts into the field stays there.
    field_->clear();
    if (onSend_)
        onSend_(text);
}

QSize InputRow::sizeHint() const
{
    return QSize(360, kHeight + 2 * kShadowMargin);
}

void InputRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin,
                                                -kShadowMargin);
    const double r = pill.height() / 2;
    // A few stacked translucent outlines read as a soft shadow without an image per width.
    p.setPen(Qt::NoPen);
    // The largest outline (i = 4) reaches 6 px sideways and 6 + 2 = 8 px below the pill, which
    // fits in the 10 px margin. The outlines overlap near the pill, so the shadow is densest
    // there.
    for (int i = 4; i >= 1; --i) {
        p.setBrush(Theme::orange(0.035));
        p.drawRoundedRect(pill.adjusted(-i * 1.5, -i * 1.0 + 2, i * 1.5, i * 1.5 + 2), r + i * 1.5,
                          r + i * 1.5);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(Theme::orange(0.22), 1.2));
    p.drawRoundedRect(pill, r, r);
}

} // namespace quib
