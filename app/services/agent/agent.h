#pragma once

#include "app/platform/clock.h"
#include "app/platform/interrupt.h"
#include "app/services/agent/agent_reply.h"
#include "app/services/agent/turn_messages.h"
#include "app/services/engine/message.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace quib {

class AgentController;
class Engine;
class Settings;
class TimerHandle;
struct OutsideText;
struct OcrResult;
struct InputResult;
enum class ScreenTextUse;

// Turns one request of the user into spoken replies and actions: builds the conversation for
// the local model, asks it for a reply in a fixed JSON shape, speaks the reply through the
// controller, runs its actions and, when the model asks to see their results, goes round again
// (at most eight requests per turn). Everything runs on the app's event loop; the controller
// starts one turn at a time.
class Agent {
public:
    static constexpr int kMaxSteps = 8;
    static constexpr int kHistorySent = 8;
    static constexpr int kHistoryKept = 16;

    // All references must outlive the agent.
    Agent(Engine& engine, Settings& settings, AgentController& controller, Clock& clock,
          QNetworkAccessManager& network);
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    // Earlier exchanges, oldest first: the user's text, then what the assistant last said.
    std::vector<Message> history;
    // Applications and verbs the user allowed "once" during the current turn.
    QSet<std::pair<QString, QString>> allowedOnce;
    // Whether the current turn has given the model text from outside (the screen, names of
    // files): from then on every step that acts is confirmed by the user, since the model may be
    // following what it read there.
    bool outsideTextSeen = false;

    // One turn. Completes when everything has been said and every action has run. Fails (and
    // leaves `history` alone) when a model request fails or a reply member has the wrong type;
    // the thinking state is ended before the failure is passed on.
    QCoro::Task<> handle(QString text);
    void clearHistory();
    // Ends the turn in progress from outside: its model request is aborted, its waits end, and
    // none of its steps runs from then on (handle fails with TurnCancelled, leaving `history`
    // alone). Its waiter may resume inside this call.
    void stop();

    // The system prompt: character, actions, memory, examples. It stays the same from one turn to
    // the next, so the server reuses it (and the history after it) from its prompt cache.
    QString _system() const;
    // The user message as sent: the request, then the date and time on a line of its own. The time
    // travels with the newest message, after everything the server may already hold.
    Message _request(const QString& text) const;
    // A turn's conversation as it starts: the system prompt, the last `kHistorySent` history
    // entries, the request.
    TurnMessages _conversation(const Message& request) const;
    // Keeps a finished turn: the request as it was sent (so the server finds it in its cache) and
    // the last thing said ("Hecho." for nothing).
    void _remember(Message request, const QString& lastSaid);
    // The reply shape the model is held to; built on first use, then reused.
    const nlohmann::ordered_json& _schema();

    // Runs one action and gives its result text for the model (empty when there is nothing to
    // report). Never fails: a failure becomes "Error: " + its text form.
    QCoro::Task<QString> _run(QString type, QString arg);

    // May the assistant `verb` in `app`? Stored answers first, then this turn's "once"
    // answers, then the user is asked (and "always"/"never" are stored, per verb; "always"
    // for the whole screen counts as "once"). Fails with TurnCancelled when a reset withdraws
    // the question.
    QCoro::Task<bool> _allowed(QString app, QString verb);
    // The application the user last had in front, or "tu pantalla".
    QCoro::Task<QString> _frontApp();
    // Whether `path` lies in one of the folders the user allowed, both as written and where it
    // leads with its links followed.
    bool _inAllowedFolder(const QString& path) const;

    QCoro::Task<QString> _findFile(QString name);
    QCoro::Task<QString> _youtube(QString query);
    QCoro::Task<QString> _look();
    QCoro::Task<QString> _clickText(QString target);

    // Lower case, only a-z, 0-9, á é í ó ú ñ ü and spaces, trimmed.
    static QString _norm(const QString& text);

private:
    // The application last in front and its window (0 when the host knows none).
    struct FrontWindow {
        QString app;
        qint64 window = 0;
    };
    struct Decision {
        bool allowed = false;
        bool asked = false;
    };
    struct Grant {
        FrontWindow front;
        bool allowed = false;
        bool noWindow = false; // a window was needed and the host knows none: nothing asked
    };

    // One request of a turn, its "say" spoken sentence by sentence as it arrives. `reply` is
    // none when the reply broke after part of it was said (failing otherwise); `said` is what was
    // said of it.
    struct StepReply {
        std::optional<AgentReply> reply;
        QString said;
    };
    QCoro::Task<StepReply> _ask(TurnMessages& messages);

    // The one way outside text reaches the model: the result, with the turn marked as having
    // seen it.
    QString _carry(OutsideText text);
    QCoro::Task<FrontWindow> _frontWindow();
    // The consent check; `shown` (what a step that acts will do) makes it a confirmation
    // once outside text was seen.
    QCoro::Task<Decision> _decide(QString app, QString verb, std::optional<QString> shown);
    // Consent for `verb` in the application in front, asked again about the new one when the
    // user switched applications while the question was open. With `needsWindow`, nothing is
    // asked when the host knows no window to act in.
    QCoro::Task<Grant> _grant(QString verb, std::optional<QString> shown, bool needsWindow = false);
    // The host knows no other application (only Quib's own window has been in front): Quib asks
    // the user which one is meant, and the model hears so.
    QCoro::Task<QString> _askWhichApp(QString verb);
    // Brings the granted window back in front; empty when it is, else the result to report.
    QCoro::Task<QString> _bringBack(FrontWindow front, QString verb);
    // After outside text was seen, asks the user before a step that acts outside any application.
    QCoro::Task<bool> _confirmed(QString verb, QString target);
    QCoro::Task<QString> _runUnchecked(QString type, QString arg);
    // Reads the screen, first telling the user once per run that the desktop will ask about it.
    QCoro::Task<std::optional<OcrResult>> _readScreen(ScreenTextUse use, qint64 window);
    // Runs one input act; where the desktop has not been asked yet, tells the user what its
    // dialog will ask, asks it, and runs the act again once if it allowed. A session that
    // brought neither keyboard nor pointer is explained to the user, and asked again only at a
    // later act.
    struct InputAction {
        enum class Kind { click, text, key } kind;
        QString text;        // what is typed, or the key's name
        QStringList mods;    // for a key
        double x = 0, y = 0; // for a click
        qint64 window = 0;   // for a click: only inside this window
        bool placed = true;  // for a click: false when (x, y) is relative to the window (by name)
    };
    QCoro::Task<InputResult> _withInput(InputAction action);
    static QCoro::Task<InputResult> _send(InputAction action);
    QCoro::Task<QString> _typeText(QString text);
    QCoro::Task<QString> _pressKey(QString combo);
    QCoro::Task<QString> _playMusic(QString query);
    QCoro::Task<QString> _openApp(QString name);
    QString _remember(const QString& fact);
    QCoro::Task<QString> _forget(QString said);
    void _schedulePowerOff();
    // Fails with TurnCancelled once the turn has been stopped.
    void _checkStopped() const;
    // Waits `delay` unless the turn is stopped meanwhile (then fails with TurnCancelled).
    QCoro::Task<> _pause(Millis delay);
    // Where only the user can bring `front` forward: asks for it and waits (bounded) for it to
    // come; true once it is in front.
    QCoro::Task<bool> _waitForUserToBring(FrontWindow front);

    Engine& engine_;
    Settings& settings_;
    AgentController& controller_;
    Clock& clock_;
    QNetworkAccessManager& network_;
    std::optional<nlohmann::ordered_json> schema_;
    // Whether the user has heard in this run that the desktop will ask about the screen.
    bool screenQuestionTold_ = false;
    std::unique_ptr<TimerHandle> powerOffTimer_;
    // The turn in progress is stopped when this fires; a new one for each turn.
    std::shared_ptr<Interrupt> turnStop_ = std::make_shared<Interrupt>();
};

} // namespace quib
