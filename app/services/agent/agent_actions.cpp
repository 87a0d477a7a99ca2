// The action executor of the Agent: every action a reply can ask for, with its result text.
#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/platform/fire_and_forget.h"
#include "app/services/agent/agent_controller.h"
#include "app/services/agent/file_search.h"
#include "app/services/agent/launcher.h"
#include "app/services/agent/outside_text.h"
#include "app/services/engine/reply_wait.h"
#include "app/services/errors.h"
#include "app/services/memory_book.h"
#include "app/services/settings.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quib {

namespace {

constexpr Millis kAppStartWait{1500};
constexpr Millis kPowerOffDelay{300};
constexpr Millis kVideoSearchLimit{10000};
constexpr double kMaxWaitSec = 10;
// Every fact goes into every prompt: forty of them must leave room for the conversation.
constexpr qsizetype kMaxFactChars = 100;

// A query value: unreserved characters stay, a space becomes "+", the rest is %-encoded.
QString queryComponent(const QString& value)
{
    // Spaces are left alone here so that the next line can turn them into plus signs. A plus in
    // the value is already %2B by then: "a+b c" gives "a%2Bb+c".
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value, " "));
    encoded.replace(QLatin1Char(' '), QLatin1Char('+'));
    return encoded;
}

// A URI component: like a query value, but a space is %20 and !*'() stay as they are.
QString uriComponent(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!*'()"));
}

QString withoutTrailingSlash(QString base)
{
    // Drops every slash at the end, so callers can append a path that starts with one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString guillemets(const QString& text)
{
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// A step the user did not confirm after a screen reading.
QString refusal(const QString& verb, const QString& target)
{
    // Goes back to the model as an ordinary result, so a refused step does not stop the actions
    // after it.
    return QStringLiteral("El usuario no permite ") + verb + QStringLiteral(" «") + target
           + QStringLiteral("».");
}

} // namespace

QCoro::Task<QString> Agent::_run(QString type, QString arg)
{
    _checkStopped(); // a stopped turn runs none of its actions
    QString result;
    try {
        result = co_await _runUnchecked(type, arg);
    } catch (const TurnCancelled&) {
        throw;  // not the action's failure: the whole turn is over
    } catch (const std::exception& error) {
        result = QStringLiteral("Error: ") + textFormOf(error);
    } catch (...) {
        result = QStringLiteral("Error: Exception: fallo desconocido");
    }
    co_return result;
}

QCoro::Task<QString> Agent::_runUnchecked(QString type, QString arg)
{
    if (type == QLatin1String("open_app"))
        co_return co_await _openApp(arg);

    if (type == QLatin1String("open_url")) {
        const QString address = arg.contains(QLatin1String("://")) ? arg : QStringLiteral("https://") + arg;
        const QUrl url(address);
        const QString scheme = url.scheme();
        // Only web pages: no files, no other handlers, and a page needs a host.
        if (!url.isValid() || url.host().isEmpty()
            || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            co_return QStringLiteral("Dirección no válida.");
        const QString normalised = url.toString(QUrl::FullyEncoded);
        const QString verb = QStringLiteral("abrir");
        const bool confirmed = co_await _confirmed(verb, normalised);
        if (!confirmed)
            co_return refusal(verb, normalised);
        co_await Launcher::open(clock_, normalised);
        co_return QStringLiteral("Abierto ") + normalised;
    }

    if (type == QLatin1String("web_search")) {
        const QString verb = QStringLiteral("buscar");
        const bool confirmed = co_await _confirmed(verb, arg);
        if (!confirmed)
            co_return refusal(verb, arg);
        const QString address = withoutTrailingSlash(settings_.endpoints.searchSite)
                                + QStringLiteral("/search?q=") + queryComponent(arg);
        co_await Launcher::open(clock_, address);
        co_return QStringLiteral("Búsqueda abierta.");
    }

    if (type == QLatin1String("play_youtube") || type == QLatin1String("play_music")) {
        const QString verb = QStringLiteral("poner");
        const bool confirmed = co_await _confirmed(verb, arg);
        if (!confirmed)
            co_return refusal(verb, arg);
        if (type == QLatin1String("play_youtube"))
            co_return co_await _youtube(arg);
        co_return co_await _playMusic(arg);
    }
    if (type == QLatin1String("look"))
        co_return co_await _look();  // the model's question is for itself, not for the screen
    if (type == QLatin1String("click_text"))
        co_return co_await _clickText(arg);
    if (type == QLatin1String("type_text"))
        co_return co_await _typeText(arg);
    if (type == QLatin1String("press_key"))
        co_return co_await _pressKey(arg);

    if (type == QLatin1String("wait")) {
        bool ok = false;
        double seconds = arg.toDouble(&ok);
        if (!ok || std::isnan(seconds))
            seconds = 1;
        seconds = std::clamp(seconds, 0.0, kMaxWaitSec);
        const qint64 ms = qRound64(seconds * 1000);
        if (ms > 0)
            co_await _pause(Millis(ms));
        co_return QString();
    }

    if (type == QLatin1String("set_timer")) {
        QString digits;
        for (const QChar c : arg)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        bool ok = false;
        int minutes = digits.toInt(&ok);
        if (!ok)
            minutes = 0;
        if (minutes < 1)
            co_return QStringLiteral("Minutos no válidos.");
        controller_.startTimer(minutes);
        co_return QStringLiteral("Temporizador de %1 min puesto.").arg(minutes);
    }

    if (type == QLatin1String("find_file"))
        co_return co_await _findFile(arg);

    if (type == QLatin1String("open_file")) {
        if (!_inAllowedFolder(arg))
            co_return QStringLiteral("Ese archivo está fuera de las carpetas permitidas.");
        const QString verb = QStringLiteral("abrir");
        const bool confirmed = co_await _confirmed(verb, arg);
        if (!confirmed)
            co_return refusal(verb, arg);
        co_await Launcher::open(clock_, arg);
        co_return QStringLiteral("Archivo abierto.");
    }

    if (type == QLatin1String("remember")) {
        const QString verb = QStringLiteral("recordar");
        const bool confirmed = co_await _confirmed(verb, arg);
        if (!confirmed)
            co_return refusal(verb, arg);
        co_return _remember(arg);
    }

    if (type == QLatin1String("forget")) {
        const QString verb = QStringLiteral("olvidar");
        const bool confirmed = co_await _confirmed(verb, arg);
        if (!confirmed)
            co_return refusal(verb, arg);
        co_return co_await _forget(arg);
    }

    if (type == QLatin1String("open_settings")) {
        co_await controller_.openSettings();
        co_return QStringLiteral("Ajustes abiertos.");
    }

    if (type == QLatin1String("power_off")) {
        _schedulePowerOff();
        co_return QString();
    }

    co_return QString();  // "none" and anything unknown
}

QCoro::Task<QString> Agent::_openApp(QString name)
{
    const QString verb = QStringLiteral("abrir");
    const bool confirmed = co_await _confirmed(verb, name);
    if (!confirmed)
        co_return refusal(verb, name);
    const bool launched = co_await Launcher::openApp(clock_, name);
    if (!launched)
        co_return QStringLiteral("No encontré la app ") + quoted(name) + QLatin1Char('.');
    co_await _pause(kAppStartWait); // let its window come up before the next action
    co_return QStringLiteral("App ") + quoted(name) + QStringLiteral(" abierta.");
}

QCoro::Task<QString> Agent::_playMusic(QString query)
{
    const QString spotify = QStringLiteral("Spotify");
    if (!Launcher::hasApp(spotify))
        co_return co_await _youtube(query + QStringLiteral(" audio oficial"));
    co_await Launcher::openApp(clock_, spotify);  // its search link works whether or not this did
    co_await Launcher::open(clock_, QStringLiteral("spotify:search:") + uriComponent(query));
    co_return QStringLiteral("Spotify abierto con la búsqueda ") + quoted(query) + QLatin1Char('.');
}

QCoro::Task<QString> Agent::_youtube(QString query)
{
    const QString site = withoutTrailingSlash(settings_.endpoints.videoSite);
    const QString resultsPage = site + QStringLiteral("/results?search_query=") + queryComponent(query);

    QString videoId;
    try {
        QNetworkRequest request{QUrl(resultsPage)};
        request.setRawHeader("User-Agent",
                             "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 Safari/605.1.15");
        request.setRawHeader("Accept-Language", "es-ES,es;q=0.9");
        ReplyPtr reply(network_.get(request));
        const bool inTime =
            co_await ReplyWait(reply.get(), ReplyWait::Until::Finished, &clock_, kVideoSearchLimit);
        if (inTime) {
            static const QRegularExpression videoIdPattern(
                QStringLiteral("\"videoId\":\"([A-Za-z0-9_-]{11})\""));
            const QRegularExpressionMatch match = videoIdPattern.match(QString::fromUtf8(reply->readAll()));
            if (match.hasMatch())
                videoId = match.captured(1);
        }
    } catch (const std::exception&) {
        videoId.clear();  // any failure of the search falls back to the results page
    }

    _checkStopped(); // the search took a while
    if (videoId.isEmpty()) {
        co_await Launcher::open(clock_, resultsPage);
        co_return QStringLiteral("Abrí los resultados de YouTube para ") + quoted(query) + QLatin1Char('.');
    }
    co_await Launcher::open(clock_, site + QStringLiteral("/watch?v=") + videoId);
    co_return QStringLiteral("Reproduciendo en YouTube lo que se parece a ") + quoted(query) + QLatin1Char('.');
}

QCoro::Task<QString> Agent::_findFile(QString name)
{
    QStringList folders = settings_.folders;
    folders.removeAll(QString());
    if (folders.isEmpty())
        co_return QStringLiteral("El usuario aún no ha dado acceso a ninguna carpeta (se hace en Ajustes).");

    QStringList findings;
    for (const QString& folder : folders) {
        findings += co_await FileSearch::find(folder, name);
        if (findings.size() >= FileSearch::kMaxFindings)
            break;
    }
    if (findings.isEmpty())
        co_return QStringLiteral("No encontré archivos que se llamen como ") + quoted(name) + QLatin1Char('.');
    co_return _carry(foundFilesResult(findings.mid(0, FileSearch::kMaxFindings)));
}

bool Agent::_inAllowedFolder(const QString& path) const
{
    if (path.contains(QLatin1String("..")))
        return false;
    // Where the path leads, links followed: a link inside a folder may point anywhere.
    const QString real = FileSearch::resolved(path);
    for (const QString& folder : settings_.folders) {
        // An empty entry would otherwise admit every absolute path.
        if (folder.isEmpty())
            continue;
        if (FileSearch::isWithin(path, folder) && FileSearch::isWithin(real, FileSearch::resolved(folder)))
            return true;
    }
    return false;
}

QString Agent::_remember(const QString& said)
{
    QString fact = said;
    const bool cut = fact.size() > kMaxFactChars;
    if (cut) {
        fact.truncate(kMaxFactChars);
        const qsizetype space = fact.lastIndexOf(QLatin1Char(' '));
        if (space > kMaxFactChars / 2)
            fact.truncate(space);
        fact = fact.trimmed() + QStringLiteral("…");
    }
    memory_book::remember(settings_, fact, clock_.now().date());
    if (cut)
        return QStringLiteral("Anotado, pero solo el principio: cada dato puede tener como mucho %1 caracteres.")
            .arg(kMaxFactChars);
    return QStringLiteral("Anotado.");
}

QCoro::Task<QString> Agent::_forget(QString said)
{
    // Said aloud as well: the reply's own words were written before anything was removed.
    const std::optional<QString> fact = memory_book::bestMatch(settings_.memory, said);
    if (!fact || !memory_book::remove(settings_, *fact)) {
        co_await controller_.say(QStringLiteral("No sé qué dato quieres que olvide, así que no he borrado nada."));
        co_return QStringLiteral("No encontré un dato que se parezca a ") + guillemets(said)
            + QStringLiteral("; no he borrado nada.");
    }
    co_await controller_.say(QStringLiteral("Olvidado: ") + guillemets(*fact) + QLatin1Char('.'));
    co_return QStringLiteral("Olvidado: ") + guillemets(*fact) + QLatin1Char('.');
}

void Agent::_schedulePowerOff()
{
    // The callback cannot await, so the coroutine is started and left to run on its own. Another
    // call replaces the stored handle.
    powerOffTimer_ = clock_.singleShot(kPowerOffDelay, [this] { fireAndForget(controller_.powerOff()); });
}

} // namespace quib
