/*
 * Starts a helper program and follows what its window receives through lines on its standard
 * output. The lines arrive only while Qt's event loop runs, so the getters process pending events
 * before they answer and the wait for readiness spins the loop. Closing asks the helper to quit
 * over standard input and kills it if it does not.
 */
#include "tests/support/other_app.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <ctime>

namespace quib::test {

OtherApp::OtherApp(const QString& name, const QRect& geometry, const QString& text) : name_(name)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
    process_.start(qEnvironmentVariable("QUIB_OTHER_APP"),
                   {name, QString::number(geometry.x()), QString::number(geometry.y()),
                    QString::number(geometry.width()), QString::number(geometry.height()), text});
}

OtherApp::~OtherApp()
{
    close();
}

bool OtherApp::waitReady(int timeoutMs)
{
    return QTest::qWaitFor([this] { return window_ != 0; }, timeoutMs);
}

void OtherApp::close()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    QTest::qWait(100);   // the window manager notices the window is gone
}

// Output can arrive in pieces, so an unfinished line stays in the buffer until its newline comes.
// The line "key 1500 61" adds the time 1500 and the text "a"; the hex form lets a typed space or
// newline travel as one word.
void OtherApp::read()
{
    pending_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QList<QByteArray> words = pending_.left(end).split(' ');
        pending_.remove(0, end + 1);
        if (words.value(0) == "ready")
            window_ = words.value(1).toULong();
        else if (words.value(0) == "key") {
            keyTimesNs_.push_back(words.value(1).toLongLong());
            typed_ += QString::fromUtf8(QByteArray::fromHex(words.value(2)));
        } else if (words.value(0) == "click") {
            clickTimesNs_.push_back(words.value(1).toLongLong());
        } else if (words.value(0) == "focus")
            focused_ = words.value(1) == "in";
    }
}

QString OtherApp::typed()
{
    QCoreApplication::processEvents();
    return typed_;
}

const std::vector<qint64>& OtherApp::keyTimesNs()
{
    QCoreApplication::processEvents();
    return keyTimesNs_;
}

int OtherApp::clicks()
{
    return int(clickTimesNs().size());
}

const std::vector<qint64>& OtherApp::clickTimesNs()
{
    QCoreApplication::processEvents();
    return clickTimesNs_;
}

bool OtherApp::focused()
{
    QCoreApplication::processEvents();
    return focused_;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace quib::test
