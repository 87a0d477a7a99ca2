#pragma once

#include "app/components/bubble.h"

#include <functional>

class QLabel;

namespace quib {

enum class Consent;
class OrangeButton;
struct ConsentRequest;

// The consent question in a bubble: "¿Me das permiso para …?", a note that a spoken answer works
// too, and the four answers, wrapping onto further lines when they do not fit.
class ConsentCard : public Bubble {
    Q_OBJECT

public:
    explicit ConsentCard(std::function<void(Consent)> onAnswer, QWidget* parent = nullptr);

    static QString question(const ConsentRequest& request);
    void setRequest(const ConsentRequest& request);
    QLabel* questionLabel() const { return question_; }
    const std::vector<OrangeButton*>& buttons() const { return buttons_; }

private:
    QLabel* question_;
    std::vector<OrangeButton*> buttons_;
};

} // namespace quib
