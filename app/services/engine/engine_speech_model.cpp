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

} // namespace

QString Engine::speechModelDir(const QString& locale) const
{
    return baseDir() + QStringLiteral("/speech/") + locale;
}

QCoro::Task<> Engine::ensureSpeechModel(std::function<void(const DlProgress&)> onProgress,
                                        std::shared_ptr<const CancelToken> token)
{
    const QString target = speechModelDir();
    if (holdsModel(target))
        co_return;
    const QString speechDir = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(speechDir))
        throw QuibError(QStringLiteral("No se pudo crear la carpeta ") + speechDir);
    const QString zip = speechDir + QLatin1Char('/') + kSpeechModelName + QStringLiteral(".zip");
    const QString url = endpoints_.speechModelHost + QStringLiteral("/vosk/models/") + kSpeechModelName
                        + QStringLiteral(".zip");
    co_await downloadFile(clock_, url, zip, std::move(token), std::move(onProgress));

    const QString staging = speechDir + QStringLiteral("/.unpacking");
    QDir(staging).removeRecursively();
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
        // Whatever stood there held no model; a link goes, never what it points to.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        else
            QDir(target).removeRecursively();
        if (!QDir().rename(unpacked, target))
            throw QuibError(QStringLiteral("El modelo de voz no se instaló correctamente"), Failure::corrupt);
    } catch (const QuibError&) {
        QDir(staging).removeRecursively();
        QFile::remove(zip);
        throw;
    }
    QDir(staging).removeRecursively();
    QFile::remove(zip);
}

} // namespace quib
