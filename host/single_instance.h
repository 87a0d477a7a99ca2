#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>

namespace quib::host {

// One running Velmora Quib per user: a second launch tells the first one and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name);

    // True when another instance is running; it has then been told to re-open.
    bool tellRunning();
    // Starts listening for later launches; `onReopen` runs on the main thread for each one.
    bool listen(std::function<void()> onReopen);

private:
    QString name_;
    QLocalServer server_;
};

} // namespace quib::host
