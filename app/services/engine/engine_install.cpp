/*
 * Installs the model server's engine: downloads the release archive for this processor, checks its
 * SHA-256, unpacks it and confirms that the server runs. ensureEngine drives the steps in that
 * order and does nothing if a runnable server is already there. The asset name from
 * archiveAssetName selects both the download and the digest, so the two always refer to the same
 * archive.
 */
#include "app/services/engine/engine.h"

#include "app/services/engine/downloader.h"
#include "app/services/engine/run_tool.h"
#include "app/services/errors.h"

#include <QDir>
#include <QFile>

namespace quib {

namespace {

const QString kDigestMismatch =
    QStringLiteral("El motor descargado no coincide con la firma esperada. Inténtalo de nuevo.");
const QString kDigestUnavailable =
    QStringLiteral("No se pudo conseguir la firma esperada del motor descargado");

} // namespace

// With isArm the name ends in "-bin-ubuntu-arm64.tar.gz", otherwise in "-bin-ubuntu-x64.tar.gz".
// Keys of pinnedDigests must match this name exactly.
QString Engine::archiveAssetName(bool isArm) const
{
    return QStringLiteral("llama-") + kBuildTag + QStringLiteral("-bin-ubuntu-")
           + (isArm ? QStringLiteral("arm64") : QStringLiteral("x64")) + QStringLiteral(".tar.gz");
}

// A pinned digest wins and needs no request; only an asset without one is looked up in the
// published release. An empty result makes ensureEngine stop before unpacking.
QCoro::Task<std::optional<QString>> Engine::expectedDigest(QString assetName)
{
    const auto pinned = setup_.pinnedDigests.find(assetName);
    if (pinned != setup_.pinnedDigests.end())
        co_return pinned->second;
    co_return co_await publishedDigest(clock_, endpoints_.releaseApi, kBuildTag, assetName);
}

QCoro::Task<> Engine::ensureEngine(SystemInfo info,
                                   std::function<void(const DlProgress&)> onProgress,
                                   std::shared_ptr<const CancelToken> token)
{
    // The engine may be destroyed while the check below is suspended, so life is tested before any
    // member is used again.
    const std::weak_ptr<int> life = life_;
    if (co_await runnableServer())
        co_return;
    if (life.expired())
        co_return;
    const QString asset = archiveAssetName(info.isArm);
    const QString url = endpoints_.releaseHost + QStringLiteral("/ggml-org/llama.cpp/releases/download/")
                        + kBuildTag + QLatin1Char('/') + asset;
    const QString dir = engineDir();
    if (!QDir().mkpath(dir))
        throw QuibError(QStringLiteral("No se pudo crear la carpeta ") + dir);
    const QString archive = dir + QStringLiteral("/engine.tar.gz");
    co_await downloadFile(clock_, url, archive, std::move(token), std::move(onProgress));

    // Downloaded code is never unpacked, let alone run, unless its digest is the expected one.
    // Without the expected digest the archive stays: a later try checks it without a download.
    const auto expected = co_await expectedDigest(asset);
    if (!expected)
        throw QuibError(kDigestUnavailable, Failure::digestUnavailable);
    // The archive is removed on a mismatch, so a later try cannot start from the same wrong bytes.
    if (sha256OfFile(archive) != *expected) {
        QFile::remove(archive);
        throw QuibError(kDigestMismatch, Failure::digestMismatch);
    }

    co_await unpack(archive);
    // The archive is expected to unpack into a folder named after the build tag. Execute bits are
    // added to the permissions already there; a missing file is left for the final check to
    // report.
    const QString server = dir + QStringLiteral("/llama-") + kBuildTag + QStringLiteral("/llama-server");
    if (QFile::exists(server))
        QFile::setPermissions(server, QFile::permissions(server) | QFile::ExeOwner | QFile::ExeUser
                                          | QFile::ExeGroup | QFile::ExeOther);
    // Reached only when unpacking succeeded; if unpack throws, the archive stays on disk.
    QFile::remove(archive);
    if (!co_await runnableServer())
        throw QuibError(QStringLiteral("El motor de IA no se instaló correctamente"), Failure::unpackFailed);
}

// Unpacks into engineDir(), which must already exist because tar -C does not create it. A failing
// tar is reported as unpackFailed with its error output.
QCoro::Task<> Engine::unpack(QString archive)
{
    const QString program = QStringLiteral("tar");
    const QStringList arguments{QStringLiteral("-xzf"), archive, QStringLiteral("-C"), engineDir()};
    const QString failure = QStringLiteral("No se pudo descomprimir el motor: ");
    co_await runTool(program, arguments, failure, Failure::unpackFailed);
}

} // namespace quib
