// A window of some other application: a line of text over a button, at a given place.
// Prints "ready" once it is on screen and "clicked" for each click on the button. With FIELD, a
// text field labelled FIELD sits under the button, has the keyboard, and prints "field: TEXT" at
// each change.
//   x11_test_app X Y TEXT BUTTON [FIELD]
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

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
    auto* button = new QPushButton(QString::fromUtf8(argv[4]));
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("border: 2px solid gray; padding: 12px;"));
    layout->addWidget(label);
    layout->addSpacing(60);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [] {
        std::printf("clicked\n");
        std::fflush(stdout);
    });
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
    window.setGeometry(QString::fromUtf8(argv[1]).toInt(), QString::fromUtf8(argv[2]).toInt(), 700,
                       field ? 400 : 260);
    window.show();
    if (field)
        field->setFocus();
    QTimer::singleShot(0, [&] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
