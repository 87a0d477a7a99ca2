// Linked into every screen test: each text a test paints is checked for words that name the
// Mac, so any screen or state that brings one back fails the test that shows it.
#include "app/components/bubble_text.h"
#include "tests/support/mac_words.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

QStringList textsOf(const QObject* object)
{
    if (auto* label = qobject_cast<const QLabel*>(object))
        return {label->text()};
    if (auto* bubble = qobject_cast<const quib::BubbleText*>(object))
        return {bubble->text()};
    if (auto* button = qobject_cast<const QAbstractButton*>(object))
        return {button->text(), button->toolTip()};
    if (auto* field = qobject_cast<const QLineEdit*>(object))
        return {field->text(), field->placeholderText()};
    if (auto* box = qobject_cast<const QComboBox*>(object))
        return {box->currentText()};
    return {};
}

class PaintedTextFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QStringList found = quib::test::macWordsIn(textsOf(watched));
            if (!found.isEmpty())
                ADD_FAILURE() << "painted: " << found.join(QStringLiteral(" | ")).toStdString();
        }
        return false;
    }
};

class UserTextGuard : public ::testing::Environment {
public:
    void SetUp() override { qApp->installEventFilter(&filter_); }
    void TearDown() override { qApp->removeEventFilter(&filter_); }

private:
    PaintedTextFilter filter_;
};

const auto* const kGuard = ::testing::AddGlobalTestEnvironment(new UserTextGuard);

} // namespace
