#pragma once

#include "app/services/engine/own_server.h"
#include "app/services/engine/server_check.h"

#include <QStringList>

#include <qcorotask.h>

#include <functional>

namespace quib {

class Clock;

// What the settings and the setup ask of an own server before it is used: its model list and
// the connection test. A seam, so that screens can be tried on findings of every kind.
struct ServerProbe {
    std::function<QCoro::Task<QStringList>(OwnServer, QString key)> listModels;
    std::function<QCoro::Task<ServerCheck>(OwnServer, QString key)> check;
};

// The probe that asks the server itself.
ServerProbe networkServerProbe(Clock& clock);

} // namespace quib
