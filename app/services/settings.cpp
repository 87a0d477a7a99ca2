/*
 * Holds the app's settings as plain fields and mirrors them to a key-value store. Loading sets the
 * defaults first and then lays the readable stored values over them, so one missing or malformed
 * entry falls back without disturbing the rest. Changes go through update, which runs the caller's
 * edit on the fields, saves the whole record and then signals. Resetting erases the store and
 * loads again, so the defaults return by the same path.
 */
#include "app/services/settings.h"

#include "app/platform/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cmath>
#include <optional>

namespace quib {

namespace {

// Compared with the stored "voiceV". Raising it makes the next load put the default pitch and rate
// over the saved ones, once for each store.
constexpr int kVoiceDefaultsVersion = 2;

// Typed reads: a value of the wrong type counts as absent, so its default applies.
std::optional<QString> readString(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<bool> readBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // A store that keeps values as text gives the words back. Only these exact spellings count:
    // "1" or "True" is treated as absent.
    const QString text = v.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> readInt(const QVariant& v)
{
    bool ok = false;
    // Going through text accepts both a stored number and its written form. "12.5", an empty text
    // or a number beyond 64 bits clears `ok` and counts as absent.
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<double> readDouble(const QVariant& v)
{
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional(d) : std::nullopt;
}

std::optional<QStringList> readList(const QVariant& v)
{
    // The INI form reads a one-item list back as a plain string.
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QString)
        return v.toStringList();
    return std::nullopt;
}

// The ledger keeps every readable entry; a text that is not a JSON object counts as absent.
std::optional<ConsentLedger> readConsents(const QVariant& v)
{
    const auto text = readString(v);
    return text ? ConsentLedger::fromJson(*text) : std::nullopt;
}

// Leaves `field` untouched when the reader finds nothing, so the field must already hold its
// default.
template <typename T, typename Reader>
void readInto(const Preferences& p, const char* key, T& field, Reader reader)
{
    if (auto value = reader(p.read(QString::fromLatin1(key))))
        field = static_cast<T>(*value);
}

// {"fact": "2027-01-04", …}; entries that do not parse are skipped.
QMap<QString, QDate> datesFromJson(const QString& text)
{
    QMap<QString, QDate> dates;
    // Text that does not parse gives a null document, whose object is empty, so the result is an
    // empty map and not an error.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject days = doc.object();
    for (auto it = days.begin(); it != days.end(); ++it)
        if (const QDate day = QDate::fromString(it.value().toString(), Qt::ISODate); day.isValid())
            dates.insert(it.key(), day);
    return dates;
}

// Only the dates of facts still remembered are kept.
QString datesToJson(const QMap<QString, QDate>& dates, const QStringList& facts)
{
    QJsonObject days;
    // With facts ["a"] and dates for "a" and "b", only "a" is written. The map in memory still has
    // "b" until the next load.
    for (auto it = dates.begin(); it != dates.end(); ++it)
        if (facts.contains(it.key()))
            days.insert(it.key(), it.value().toString(Qt::ISODate));
    return QString::fromUtf8(QJsonDocument(days).toJson(QJsonDocument::Compact));
}

} // namespace

Settings::Settings(Preferences& store) : store_(store) {}

// A setting that load reads must be reset here too, or its old value would survive a reload or a
// reset whenever the store has no entry for it.
void Settings::loadDefaults()
{
    name.clear();
    onboarded = false;
    modelId.clear();
    voiceName.clear();
    voiceLocale = QStringLiteral("es-ES");
    speechRate = 0.52;
    speechPitch = 1.4;
    speak = listen = wander = true;
    holdToTalk = false;
    micId.clear();
    micName.clear();
    interruptBySpeech = true;
    voiceCents = 650;
    anchorX = anchorY = -1;
    idleSleepSec = 120;
    folders.clear();
    memory.clear();
    memoryDates.clear();
    consents = {};
    modelSpeeds.clear();
    useOwnServer = false;
    ownServer = OwnServer{};
    endpoints = Endpoints{};
}

bool Settings::load()
{
    _p = &store_;
    const Preferences& p = *_p;
    loadDefaults();
    readInto(p, "name", name, readString);
    readInto(p, "onboarded", onboarded, readBool);
    readInto(p, "modelId", modelId, readString);
    readInto(p, "voiceName", voiceName, readString);
    readInto(p, "voiceLocale", voiceLocale, readString);
    readInto(p, "speechRate", speechRate, readDouble);
    readInto(p, "speechPitch", speechPitch, readDouble);
    readInto(p, "speak", speak, readBool);
    readInto(p, "listen", listen, readBool);
    readInto(p, "holdToTalk", holdToTalk, readBool);
    readInto(p, "micId", micId, readString);
    readInto(p, "micName", micName, readString);
    readInto(p, "interruptBySpeech", interruptBySpeech, readBool);
    readInto(p, "wander", wander, readBool);
    readInto(p, "voiceCents", voiceCents, readDouble);
    readInto(p, "anchorX", anchorX, readDouble);
    readInto(p, "anchorY", anchorY, readDouble);
    // Checked before narrowing to int: a stored 3000000000 is out of range and leaves the default
    // of 120 instead of wrapping.
    if (auto sec = readInt(p.read(QStringLiteral("idleSleepSec"))); sec && *sec >= INT_MIN && *sec <= INT_MAX)
        idleSleepSec = int(*sec);

    bool ok = true;
    // A store without "voiceV" reads as 0, and 0 < 2, so a saved pitch of 1.1 becomes 1.4 and the
    // new version is recorded. At version 2 the saved values stand. This must follow the reads of
    // both voice fields, or they would overwrite it. These writes are also the only thing that can
    // make load return false.
    if (readInt(p.read(QStringLiteral("voiceV"))).value_or(0) < kVoiceDefaultsVersion) {
        speechPitch = 1.4;
        speechRate = 0.52;
        ok = _p->write(QStringLiteral("voiceV"), kVoiceDefaultsVersion) &&
             _p->write(QStringLiteral("speechPitch"), speechPitch) &&
             _p->write(QStringLiteral("speechRate"), speechRate) && _p->flush();
    }

    readInto(p, "folders", folders, readList);
    readInto(p, "memory", memory, readList);
    if (const auto dates = readString(p.read(QStringLiteral("memoryDates"))))
        memoryDates = datesFromJson(*dates);
    readInto(p, "consents", consents, readConsents);
    if (const auto speeds = readString(p.read(QStringLiteral("modelSpeeds"))))
        modelSpeeds = ModelSpeed::fromJson(*speeds);
    readInto(p, "useOwnServer", useOwnServer, readBool);
    readInto(p, "serverAddress", ownServer.address, readString);
    readInto(p, "serverModel", ownServer.model, readString);
    // Accepts 512 to 16777216 (1 << 24). A stored 256 is ignored and the default stays.
    if (auto tokens = readInt(p.read(QStringLiteral("serverContextTokens"))); tokens && *tokens >= 512 && *tokens <= (1 << 24))
        ownServer.contextTokens = int(*tokens);
    readInto(p, "serverFingerprint", ownServer.trustedFingerprint, readString);

    // These addresses are read but are not part of writeAll's record, so update does not save a
    // change made to them in memory.
    readInto(p, "siteUrl", endpoints.productSite, readString);
    readInto(p, "modelHostUrl", endpoints.modelHost, readString);
    readInto(p, "releaseHostUrl", endpoints.releaseHost, readString);
    readInto(p, "releaseApiUrl", endpoints.releaseApi, readString);
    readInto(p, "speechModelHostUrl", endpoints.speechModelHost, readString);
    readInto(p, "videoSiteUrl", endpoints.videoSite, readString);
    readInto(p, "searchSiteUrl", endpoints.searchSite, readString);
    return ok;
}

bool Settings::writeAll()
{
    Preferences& p = *_p;
    // The keys must match those load reads, or a value would be saved and never come back.
    // "voiceV" is left out because load alone maintains it.
    const std::pair<const char*, QVariant> record[] = {
        {"name", name},
        {"onboarded", onboarded},
        {"modelId", modelId},
        {"voiceName", voiceName},
        {"voiceLocale", voiceLocale},
        {"speechRate", speechRate},
        {"speechPitch", speechPitch},
        {"speak", speak},
        {"listen", listen},
        {"holdToTalk", holdToTalk},
        {"micId", micId},
        {"micName", micName},
        {"interruptBySpeech", interruptBySpeech},
        {"wander", wander},
        {"voiceCents", voiceCents},
        {"anchorX", anchorX},
        {"anchorY", anchorY},
        {"idleSleepSec", idleSleepSec},
        {"folders", folders},
        {"memory", memory},
        {"memoryDates", datesToJson(memoryDates, memory)},
        {"consents", consents.toJson()},
        {"modelSpeeds", ModelSpeed::toJson(modelSpeeds)},
        {"useOwnServer", useOwnServer},
        {"serverAddress", ownServer.address},
        {"serverModel", ownServer.model},
        {"serverContextTokens", ownServer.contextTokens},
        {"serverFingerprint", ownServer.trustedFingerprint},
    };
    // The first refused write ends the save, and the flush is then not reached.
    for (const auto& [key, value] : record)
        if (!p.write(QString::fromLatin1(key), value))
            return false;
    return p.flush();
}

// `change` edits the fields directly, before anything is saved. The signal goes out even when
// saving failed, because the fields have changed by then; the return value tells only whether they
// were stored.
bool Settings::update(const std::function<void()>& change)
{
    change();
    // writeAll reaches the store through `_p`, which is otherwise set by load, so an update made
    // before any load needs this.
    if (!_p)
        _p = &store_;
    const bool ok = writeAll();
    emit changed();
    return ok;
}

bool Settings::resetAll()
{
    const bool erased = store_.removeAll();
    // Runs even when erasing failed, so the fields match whatever the store still holds. After a
    // full erase it also writes the voice version again.
    const bool loaded = load();
    emit changed();
    return erased && loaded;
}

} // namespace quib
