#pragma once

#include "app/services/consent_ledger.h"
#include "app/services/endpoints.h"
#include "app/services/engine/own_server.h"
#include "app/services/model_speed.h"

#include <QDate>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace quib {

class Preferences;

// The user's persisted configuration. Readers use the fields; every change goes through
// update(), which applies it in memory first and then writes the whole record.
class Settings : public QObject {
    Q_OBJECT
public:
    explicit Settings(Preferences& store);

    QString name;
    bool onboarded = false;
    QString modelId;
    QString voiceName;
    QString voiceLocale = QStringLiteral("es-ES");
    double speechRate = 0.52;
    double speechPitch = 1.4;
    bool speak = true;
    bool listen = true;
    // Listening only while the wake combination (or a press on Quib) is held.
    bool holdToTalk = false;
    // The chosen sound input by its id, and its name for when it is gone; empty: the default.
    QString micId;
    QString micName;
    // While Quib speaks, a stop word said alone silences it.
    bool interruptBySpeech = true;
    bool wander = true;
    double voiceCents = 650;
    double anchorX = -1;
    double anchorY = -1;
    int idleSleepSec = 120;
    QStringList folders;
    QStringList memory;
    // The day each fact was remembered ("memoryDates"); facts from older files have none.
    QMap<QString, QDate> memoryDates;
    ConsentLedger consents;
    // This machine's measured speed per model id ("modelSpeeds", a JSON object).
    QMap<QString, ModelSpeed> modelSpeeds;
    // "En mi servidor": the model runs on the user's own server and no local engine runs.
    bool useOwnServer = false;
    OwnServer ownServer;
    // Base addresses of outside services; read from the store, never written by update().
    Endpoints endpoints;

    // Reads every key; absent or unreadable values give their defaults. Upgrades the voice
    // defaults once (writes "voiceV" = 2). Returns false when the store could not be written.
    bool load();
    // Runs `change`, then writes every key in order and notifies. A failing write stops there
    // (the fields keep the change) and gives false.
    bool update(const std::function<void()>& change);
    // Erases the store and reloads the defaults, then notifies.
    bool resetAll();

signals:
    void changed();

private:
    void loadDefaults();
    bool writeAll();

    Preferences& store_;
    Preferences* _p = nullptr;   // set by load()
};

} // namespace quib
