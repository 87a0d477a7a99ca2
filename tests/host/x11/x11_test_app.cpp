// A window of some other application: a line of text over a button, at a given place.
// Prints "ready" once it is on screen and "clicked" for each click on the button. With FIELD, a
// text field labelled FIELD sits under the button and prints "field: TEXT" at each change, and
// "focused" when it gets the keyboard. With "deaf" after it, the button is one whose accessible
// action answers yes and does nothing (as a browser's may during a reload); a real click on it
// still prints "clicked".
//   x11_test_app X Y TEXT BUTTON [FIELD [deaf]]
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

// A button drawn as a label, pressed by the pointer only. A class of its own, so that its
// accessible interface is asked of our factory before the toolkit's label one.
class DeafButton : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        std::printf("clicked\n");
        std::fflush(stdout);
    }
};

class DeafButtonAccessible : public QAccessibleWidget {
public:
    explicit DeafButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<QLabel*>(widget())->text() : QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString&) override {}
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* deafButtonFactory(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<DeafButton*>(object))
        return new DeafButtonAccessible(button);
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setStyleSheet(QStringLiteral("background: white; color: black;"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QString::fromUtf8(argv[3]));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    label->setFont(font);
    const bool deaf = argc > 6 && std::strcmp(argv[6], "deaf") == 0;
    QWidget* button = nullptr;
    if (deaf) {
        QAccessible::installFactory(deafButtonFactory);
        button = new DeafButton(QString::fromUtf8(argv[4]));
    } else {
        auto* push = new QPushButton(QString::fromUtf8(argv[4]));
        QObject::connect(push, &QPushButton::clicked, [] {
            std::printf("clicked\n");
            std::fflush(stdout);
        });
        button = push;
    }
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("border: 2px solid gray; padding: 12px;"));
    layout->addWidget(label);
    layout->addSpacing(60);
    layout->addWidget(button);
    QLineEdit* field = nullptr;
    if (argc > 5) {
        auto* fieldLabel = new QLabel(QString::fromUtf8(argv[5]));
        field = new QLineEdit;
        field->setFont(font);
        fieldLabel->setBuddy(field);
        layout->addWidget(fieldLabel);
        layout->addWidget(field);
        QObject::connect(field, &QLineEdit::textChanged, [](const QString& text) {
            std::printf("field: %s\n", text.toUtf8().constData());
            std::fflush(stdout);
        });
    }
    window.setGeometry(QString::fromUtf8(argv[1]).toInt(), QString::fromUtf8(argv[2]).toInt(), 700, field ? 400 : 260);
    window.show();
    if (field)
        QObject::connect(&app, &QApplication::focusChanged, [field](QWidget*, QWidget* now) {
            if (now == field) {
                std::printf("focused\n");
                std::fflush(stdout);
            }
        });
    QTimer::singleShot(0, [&] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}

#include "x11_test_app.moc"
