#pragma once

#include "app/components/bubble.h"

#include <functional>

class QLabel;

namespace quib {

enum class Consent;
class OrangeButton;
struct ConsentRequest;

// The consent question in a bubble: "¿Me das permiso para …?", what exactly is about to happen
// when the request says (the text to type, the key, the address…), a note, and the answers,
// wrapping onto further lines when they do not fit. A standing question offers all four
// answers; a confirmation after a screen reading only "Sí, esta vez" and "No ahora".
class ConsentCard : public Bubble {
    Q_OBJECT

public:
    // Longest detail shown; a longer one is cut with "…".
    static constexpr qsizetype kMaxDetailChars = 280;

    explicit ConsentCard(std::function<void(Consent)> onAnswer, QWidget* parent = nullptr);

    static QString question(const ConsentRequest& request);
    void setRequest(const ConsentRequest& request);
    QLabel* questionLabel() const { return question_; }
    QLabel* detailLabel() const { return detail_; }
    const std::vector<OrangeButton*>& buttons() const { return buttons_; }

private:
    QLabel* question_;
    QLabel* detail_;
    QLabel* note_;
    std::vector<OrangeButton*> buttons_;
    std::vector<Consent> answers_;   // each button's, in the same order
};

} // namespace quib
