// The speech recognizer's Spanish model: downloaded with the engine during setup and unpacked
// below the engine's base folder, where speech capture looks for it.
#include "app/services/engine/engine.h"

#include "app/services/engine/downloader.h"
#include "app/services/engine/run_tool.h"
#include "app/services/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quib {

namespace {

// The same test speech capture applies before it loads a folder.
bool holdsModel(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/am/final.mdl"))
           || QFileInfo::exists(folder + QStringLiteral("/final.mdl"));
}

// Removes whatever stands at `path`: a link goes, never what it points to.
void removeEntry(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}

} // namespace

bool Engine::speechModelInstalled() const
{
    return holdsModel(speechModelDir());
}

QString Engine::speechModelDir(const QString& locale) const
{
    return baseDir() + QStringLiteral("/speech/") + locale;
}

QCoro::Task<> Engine::ensureSpeechModel(std::function<void(const DlProgress&)> onProgress,
                                        std::shared_ptr<const CancelToken> token)
{
    const QString target = speechModelDir();
    if (speechModelInstalled())
        co_return;
    const QString speechDir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(speechDir))
        throw QuibError(QStringLiteral("No se pudo crear la carpeta ") + speechDir);
    const QString zip = speechDir + QLatin1Char('/') + kSpeechModelName + QStringLiteral(".zip");
    const QString url = endpoints_.speechModelHost + QStringLiteral("/vosk/models/") + kSpeechModelName
                        + QStringLiteral(".zip");
    co_await downloadFile(clock_, url, zip, std::move(token), std::move(onProgress), std::nullopt, kSpeechModelSha256);

    const QString staging = speechDir + QStringLiteral("/.unpacking");
    removeEntry(staging);
    try {
        const QString program = QStringLiteral("unzip");
        const QStringList arguments{QStringLiteral("-q"), QStringLiteral("-o"), zip, QStringLiteral("-d"), staging};
        const QString failure = QStringLiteral("No se pudo descomprimir el modelo de voz: ");
        co_await runTool(program, arguments, failure, Failure::corrupt);
        // The archive holds the model inside a top folder named after it; accept one without.
        QString unpacked = staging + QLatin1Char('/') + kSpeechModelName;
        if (!holdsModel(unpacked))
            unpacked = staging;
        if (!holdsModel(unpacked))
            throw QuibError(QStringLiteral("El modelo de voz no se instaló correctamente"), Failure::corrupt);
        // Whatever stood there held no model.
        removeEntry(target);
        if (!QDir().rename(unpacked, target))
            throw QuibError(QStringLiteral("El modelo de voz no se instaló correctamente"), Failure::corrupt);
    } catch (const QuibError&) {
        removeEntry(staging);
        QFile::remove(zip);
        throw;
    }
    removeEntry(staging);
    QFile::remove(zip);
}

} // namespace quib
