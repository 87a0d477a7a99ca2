/*
 * Finds the model folder for a language tag, loads its Vosk model and opens recognisers that turn
 * samples into partial, final or error results. open() keeps a loaded model in `models_` for later
 * sessions and notes a folder whose load failed, which available() then takes into account. The
 * two may run on different threads: `stateMutex_` guards the library, the models and the failures,
 * while `loadMutex_` lets one open() at a time do its loading. Sessions call through the library's
 * Api, so the backend must outlive them.
 */
#include "host/speech/vosk_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quib::host {

// Owns the Vosk model and frees it once the cache and the last session have let go; copying is
// ruled out because it would free it twice.
struct VoskBackend::Model {
    Model(const VoskLibrary::Api* a, VoskModel* m) : api(a), model(m) {}
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() { api->modelFree(model); }
    const VoskLibrary::Api* api;
    VoskModel* model;
};

namespace {

class VoskSession final : public RecognitionSession {
public:
    VoskSession(std::shared_ptr<VoskBackend::Model> model, VoskRecognizer* recognizer)
        : model_(std::move(model)), recognizer_(recognizer)
    {
    }
    // The recogniser is freed before `model_` is released, so its model is still there.
    ~VoskSession() override { model_->api->recognizerFree(recognizer_); }

    RecognitionResult accept(const qint16* samples, qsizetype count) override
    {
        const auto& api = *model_->api;
        // Negative means failure, positive that the utterance has ended, and 0 that it goes on;
        // only then is the partial text asked for.
        const int state = api.acceptWaveformS(recognizer_, samples, int(count));
        if (state < 0)
            return {RecognitionResult::Kind::error, {}};
        if (state > 0)
            return {RecognitionResult::Kind::final, field(api.result(recognizer_), "text")};
        return {RecognitionResult::Kind::partial, field(api.partialResult(recognizer_), "partial")};
    }

private:
    static QString field(const char* json, const char* key)
    {
        if (!json)
            return {};
        // Broken JSON or an absent key gives an empty text, not an error.
        return QJsonDocument::fromJson(QByteArray(json)).object().value(QLatin1String(key)).toString();
    }

    std::shared_ptr<VoskBackend::Model> model_;
    VoskRecognizer* recognizer_;
};

bool holdsModel(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/am/final.mdl"))
           || QFileInfo::exists(folder + QStringLiteral("/final.mdl"));
}

} // namespace

VoskBackend::VoskBackend(QString modelRoot, QString libraryPath)
    : root_(std::move(modelRoot)), libraryPath_(std::move(libraryPath))
{
}

VoskBackend::~VoskBackend() = default;

bool VoskBackend::isLanguageTag(const QString& locale)
{
    // "es" and "es-ES" match, "es_ES" does not. Dots and slashes do not match either, so the tag
    // cannot lead out of the root folder.
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    return tag.match(locale).hasMatch();
}

std::optional<QString> VoskBackend::modelFolder(const QString& locale) const
{
    if (!isLanguageTag(locale))
        return std::nullopt;
    const QString folder = root_ + QLatin1Char('/') + locale;
    if (holdsModel(folder))
        return folder;
    // An unpacked archive often brings a folder of its own: es-ES/x/am/final.mdl is found when x
    // is the one folder inside es-ES. With two, the choice would be unclear and nothing is
    // returned.
    const QStringList inside = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (inside.size() == 1 && holdsModel(folder + QLatin1Char('/') + inside.front()))
        return folder + QLatin1Char('/') + inside.front();
    return std::nullopt;
}

const VoskLibrary* VoskBackend::library()
{
    // Callers hold `stateMutex_`. An unusable library is kept too, so loading it is not tried
    // again.
    if (!library_)
        library_ = std::make_unique<VoskLibrary>(libraryPath_);
    return library_->usable() ? library_.get() : nullptr;
}

bool VoskBackend::failedBefore(const QString& folder) const
{
    const auto it = failed_.find(folder);
    if (it == failed_.end())
        return false;
    const QFileInfo now(folder);
    // A failure counts while the folder has the time noted then. A model folder put in its place
    // has another time and is tried afresh.
    return (now.birthTime().isValid() ? now.birthTime() : now.metadataChangeTime()) == it->second;
}

bool VoskBackend::available(const QString& locale)
{
    const auto folder = modelFolder(locale);
    std::lock_guard lock(stateMutex_);
    return folder && !failedBefore(*folder) && library();
}

std::unique_ptr<RecognitionSession> VoskBackend::open(const QString& locale)
{
    const auto folder = modelFolder(locale);
    if (!folder)
        return nullptr;
    // Held to the end, so a second open() for the same folder waits and then finds the model in
    // the cache instead of loading it twice.
    std::lock_guard load(loadMutex_);
    const VoskLibrary* lib;
    std::shared_ptr<Model> model;
    {
        std::lock_guard lock(stateMutex_);
        lib = library();
        if (!lib || failedBefore(*folder))
            return nullptr;
        if (auto it = models_.find(*folder); it != models_.end())
            model = it->second;
    }
    if (!model) {
        // `stateMutex_` is free during this slow call, so available() need not wait for it.
        VoskModel* loaded = lib->api().modelNew(QFile::encodeName(*folder).constData());
        std::lock_guard lock(stateMutex_);
        if (!loaded) {
            failed_[*folder] = QFileInfo(*folder).birthTime().isValid() ? QFileInfo(*folder).birthTime()
                                                                        : QFileInfo(*folder).metadataChangeTime();
            return nullptr;
        }
        model = std::make_shared<Model>(&lib->api(), loaded);
        models_[*folder] = model;
    }
    VoskRecognizer* recognizer = lib->api().recognizerNew(model->model, float(kSampleRateHz));
    if (!recognizer)
        return nullptr;
    return std::make_unique<VoskSession>(std::move(model), recognizer);
}

} // namespace quib::host
