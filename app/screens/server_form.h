#pragma once

#include "app/screens/confirm_dialog.h"
#include "app/services/engine/own_server.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace quib {

class OrangeButton;
class QuibController;

// The own server's fields, shared by the settings and the setup: address, key (dots unless
// shown), the model from the server's list (typed where it keeps none), in the settings the
// context budget, "Probar conexión" with one line per finding, the trust of an unknown
// certificate, a status line and the line that says the key is kept in a file.
class ServerForm : public QWidget {
    Q_OBJECT

public:
    enum class Place { setup, settings };

    // `page` is what the warning before saving dims.
    ServerForm(QuibController& controller, Place place, QWidget* page, QWidget* parent = nullptr);

    // The server as typed, with the fingerprint the user trusted for this address.
    OwnServer typed() const;
    QString typedKey() const;

    // Saves the server as the one to use and the key into the secret store, after the warning
    // for plain http:// across the internet where it applies; `saved` runs once it is kept.
    void save(std::function<void()> saved);
    // A failure of the server in use, on the status line (empty: none).
    void showFailure(const QString& sentence) { setStatus(sentence, true); }

    QLineEdit* addressField() const { return address_; }
    QLineEdit* keyField() const { return key_; }
    QPushButton* showKeyButton() const { return showKey_; }
    QComboBox* modelBox() const { return model_; }
    QPushButton* refreshButton() const { return refresh_; }
    QSpinBox* contextField() const { return context_; }
    OrangeButton* testButton() const { return test_; }
    QStringList checkLines() const;
    QWidget* trustBox() const { return trustBox_; }
    QLabel* trustText() const { return trustText_; }
    OrangeButton* trustButton() const { return trust_; }
    QLabel* statusLine() const { return status_; }
    QLabel* fileLine() const { return fileLine_; }
    ConfirmDialog* warning() const { return warning_; }

private:
    void setStatus(const QString& text, bool failure);
    void clearFindings();
    void showKeptInFile();
    void showCheck(const QStringList& lines, const std::vector<bool>& ok);
    QCoro::Task<> loadKey();
    QCoro::Task<> fetchModels();
    QCoro::Task<> runCheck();
    QCoro::Task<> store(std::function<void()> saved);
    void trustCertificate();

    QuibController& c_;
    QWidget* page_;
    QLineEdit* address_;
    QLineEdit* key_;
    QPushButton* showKey_;
    QComboBox* model_;
    QPushButton* refresh_;
    QSpinBox* context_ = nullptr;
    OrangeButton* test_;
    QVBoxLayout* lines_;
    QWidget* trustBox_;
    QLabel* trustText_;
    OrangeButton* trust_;
    QLabel* status_;
    QLabel* fileLine_;
    QPointer<ConfirmDialog> warning_;
    // A certificate the user trusted, and the address it was trusted for.
    QString fingerprint_;
    QString fingerprintAddress_;
    // The one the last check did not trust.
    QString untrusted_;
    bool keyTyped_ = false;
    bool busy_ = false;
};

} // namespace quib
