#pragma once

#include <QWidget>

namespace quib {

class OrangeButton;

// A question over a dimmed page, inside the window: a title, a text, "Cancelar" and a filled
// confirming button. Every way of closing it other than the confirming button (the barrier,
// Escape) counts as cancelling. Deletes itself when closed.
class ConfirmDialog : public QWidget {
    Q_OBJECT

public:
    ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel,
                  QWidget* page);

    OrangeButton* cancelButton() const { return cancel_; }
    OrangeButton* confirmButton() const { return confirm_; }
    // Shows the dialog over the whole page and takes the keyboard focus.
    void open();

signals:
    void accepted();
    void rejected();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool accepted);

    QWidget* box_;
    OrangeButton* cancel_;
    OrangeButton* confirm_;
    bool finished_ = false;
};

} // namespace quib
