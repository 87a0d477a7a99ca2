#pragma once

#include <QProcess>
#include <QRect>
#include <QString>

#include <vector>

namespace quib::test {

// Another application on the test's desktop: a window of its own process (other_app_window)
// that records every key and click it receives. Its path comes from QUIB_OTHER_APP.
class OtherApp {
public:
    // Starts it; waitReady() tells when its window is on screen.
    OtherApp(const QString& name, const QRect& geometry, const QString& text = {});
    ~OtherApp();

    bool waitReady(int timeoutMs = 10000);
    // Ends the process and waits for its window to go.
    void close();

    const QString& name() const { return name_; }
    unsigned long window() const { return window_; }
    // What its keys typed so far, and when each key arrived (CLOCK_MONOTONIC ns).
    QString typed();
    const std::vector<qint64>& keyTimesNs();
    int clicks();
    const std::vector<qint64>& clickTimesNs();
    bool focused();

private:
    void read();

    QString name_;
    QProcess process_;
    QByteArray pending_;
    unsigned long window_ = 0;
    QString typed_;
    std::vector<qint64> keyTimesNs_;
    std::vector<qint64> clickTimesNs_;
    bool focused_ = false;
};

// Nanoseconds on the clock the other applications stamp their keys with.
qint64 monotonicNs();

} // namespace quib::test
