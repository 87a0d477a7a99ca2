#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace quib {

// What went wrong, as far as the person in front of the screen can act on it. Each kind has its
// own short sentence (userMessageOf).
enum class Failure {
    general,
    noConnection,      // no network, or the server's name or address cannot be reached
    noAnswer,          // a server was reached but did not answer in time
    httpStatus,        // a server answered with an error status
    diskFull,          // not enough free space for what is being written
    incomplete,        // a download ended before its end; a retry resumes it
    corrupt,           // a download that arrived damaged and was deleted
    digestUnavailable, // the engine's expected signature could not be had
    digestMismatch,    // the engine does not match its signature
    unpackFailed,      // an archive that matches its signature does not unpack
    modelMissing,      // no known model to start the inference server on
    engineMissing,     // no inference server to start
    engineClosed,      // the inference server exited while starting
    engineTimeout,     // the inference server did not get ready in time
    ownServer,         // the user's own model server failed; the message is the sentence to show
};

// A failure that reaches the user as its text form ("Exception: " + message), with the kind of
// failure it was and the technical detail behind it (program output, the network's words),
// which go to the log and are never shown.
class QuibError : public std::exception {
public:
    explicit QuibError(QString message, Failure kind = Failure::general, QString detail = {})
        : message_(std::move(message)), detail_(std::move(detail)), kind_(kind), utf8_(message_.toUtf8())
    {
    }
    const QString& message() const { return message_; }
    const QString& detail() const { return detail_; }
    Failure kind() const { return kind_; }
    virtual QString textForm() const { return QStringLiteral("Exception: ") + message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString detail_;
    Failure kind_;
    QByteArray utf8_;
};

// HTTP failures of the downloader: an error status (`status`) or a body that ended early.
class HttpException : public QuibError {
public:
    explicit HttpException(QString message, int status = 0)
        : QuibError(std::move(message), status ? Failure::httpStatus : Failure::incomplete), status_(status)
    {
    }
    int status() const { return status_; }
    QString textForm() const override { return QStringLiteral("HttpException: ") + message(); }

private:
    int status_;
};

// Too little free space on the disk for a file of `neededBytes` more.
class DiskFull : public QuibError {
public:
    DiskFull(QString message, qint64 neededBytes)
        : QuibError(std::move(message), Failure::diskFull), neededBytes_(neededBytes)
    {
    }
    // 0 when the size of what is still to come is not known.
    qint64 neededBytes() const { return neededBytes_; }

private:
    qint64 neededBytes_;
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

// The text form of any failure caught at a boundary that reports it.
QString textFormOf(const std::exception& error);

// The short Spanish sentence that tells the user what happened and what to do about it.
QString userMessageOf(const std::exception& error);

// Writes the failure's text form and detail to the log under `source` and returns the sentence
// for the user.
QString reportFailure(QStringView source, const std::exception& error);

} // namespace quib
