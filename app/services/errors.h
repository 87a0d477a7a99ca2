#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quib {

// A failure that reaches the user as its text form ("Exception: " + message).
class QuibError : public std::exception {
public:
    explicit QuibError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    virtual QString textForm() const { return QStringLiteral("Exception: ") + message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// HTTP failures of the downloader.
class HttpException : public QuibError {
public:
    using QuibError::QuibError;
    QString textForm() const override { return QStringLiteral("HttpException: ") + message(); }
};

// A download stopped through its CancelToken.
class DownloadCancelled : public QuibError {
public:
    DownloadCancelled() : QuibError(QStringLiteral("Descarga cancelada")) {}
    QString textForm() const override { return message(); }
};

// The turn was called off from outside while it waited (the app was reset): it ends at once,
// without a word to the user. Never caught as an action's failure.
class TurnCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "turn cancelled"; }
};

// The text form of any failure caught at a boundary that shows it to the user.
QString textFormOf(const std::exception& error);

} // namespace quib
