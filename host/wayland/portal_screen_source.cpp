#include "host/wayland/portal_screen_source.h"

#include "host/wayland/portal_request.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace quib {

namespace {

const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
// A dialog may be shown the first time; the user gets time to answer it.
constexpr std::chrono::milliseconds kAnswerLimit{60000};

CaptureError captureFailed(const QString& message)
{
    return {QStringLiteral("CAPTURE_FAILED"), message};
}

} // namespace

bool portalSavedShot(const QString& path, const QDateTime& askedAt)
{
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile() || file.ownerId() != ::getuid())
        return false;
    // File times have whole seconds on some file systems.
    if (file.lastModified() < askedAt.addSecs(-1))
        return false;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString pictures =
        QFileInfo(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).canonicalFilePath();
    const QStringList saveFolders{
        pictures,
        QFileInfo(QDir::homePath()).canonicalFilePath(),
        QFileInfo(QDir::tempPath()).canonicalFilePath(),
    };
    if (saveFolders.contains(folder))
        return true;
    return !pictures.isEmpty() && QFileInfo(QFileInfo(folder).absolutePath()).canonicalFilePath() == pictures;
}

GrabOutcome screenshotFromPortal(uint response, const QVariantMap& results, const QString& callError,
                                 const QDateTime& askedAt)
{
    // Some desktops also answer "cancelled" when they could not save the picture (KDE without a
    // Pictures folder), so the user is not told they cancelled it.
    if (response == PortalAnswer::kCancelled)
        return captureFailed(QStringLiteral(
            "El escritorio ha cancelado la captura de pantalla (en su aviso, o porque no pudo guardarla)"));
    if (response != PortalAnswer::kGranted)
        return captureFailed(callError.isEmpty()
                                 ? QStringLiteral("El escritorio no ha permitido leer la pantalla")
                                 : QStringLiteral("El escritorio no ha podido hacer la captura: ") + callError);
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return captureFailed(QStringLiteral("El escritorio no ha dado ninguna captura"));
    const QString path = uri.toLocalFile();
    QImageReader reader(path);
    Screenshot shot;
    shot.image = reader.read();
    // The picture holds whatever was on screen: it does not stay in the user's folder. Any other
    // file the answer might name is left alone.
    if (portalSavedShot(path, askedAt))
        QFile::remove(path);
    if (shot.image.isNull())
        return captureFailed(QStringLiteral("No se pudo abrir la captura del escritorio"));
    shot.image.setDevicePixelRatio(1);
    // The portal shoots the whole desktop; its width in points gives the picture's scale.
    QScreen* screen = QGuiApplication::primaryScreen();
    const double widthPt = screen ? screen->virtualGeometry().width() : 0;
    shot.pixelsPerPoint = widthPt > 0 ? shot.image.width() / widthPt : 1;
    shot.sizePt = QSizeF(shot.image.size()) / shot.pixelsPerPoint;
    return shot;
}

PortalScreenSource::PortalScreenSource(QDBusConnection bus, std::unique_ptr<OwnWindows> ownWindows,
                                       std::chrono::milliseconds settle)
    : bus_(std::move(bus)), ownWindows_(std::move(ownWindows)), settle_(settle)
{
    askPortalOffers(bus_, kScreenshot, this, [this](bool offered) {
        if (offered_ < 0)
            offered_ = offered ? 1 : 0;
    });
}

PortalScreenSource::~PortalScreenSource()
{
    if (busy_)
        ownWindows_->restore();
}

bool PortalScreenSource::canCapture() const
{
    // Asked when made; the answer is waited for briefly only when it has not come yet.
    if (offered_ < 0)
        if (const auto offered = portalOffers(bus_, kScreenshot, kPortalOffersWait))
            offered_ = *offered ? 1 : 0;
    return offered_ == 1;
}

void PortalScreenSource::grab(std::function<void(GrabOutcome)> done)
{
    // A request that arrives while a shot is being prepared is served by that shot.
    waiting_.push_back(std::move(done));
    if (busy_)
        return;
    busy_ = true;
    const bool hidden = !ownWindows_->hide().empty();
    QTimer::singleShot(hidden ? settle_ : std::chrono::milliseconds(0), this, &PortalScreenSource::shoot);
}

void PortalScreenSource::requestAccess(std::function<void(bool, QString)> done)
{
    if (granted_ || !canCapture()) {
        done(granted_, granted_ ? QString() : QStringLiteral("Este escritorio no ofrece capturas de pantalla a las aplicaciones"));
        return;
    }
    grab([done = std::move(done)](const GrabOutcome& outcome) {
        const auto* error = std::get_if<CaptureError>(&outcome);
        done(!error, error ? error->message : QString());
    });
}

void PortalScreenSource::shoot()
{
    const QVariantMap options{{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}};
    askedAt_ = QDateTime::currentDateTime();
    PortalRequest::start(bus_, kScreenshot, QStringLiteral("Screenshot"), {QString(), options}, kAnswerLimit,
                         [self = QPointer(this)](const PortalAnswer& answer) {
                             if (self)
                                 self->answer(screenshotFromPortal(answer.response, answer.results, answer.error,
                                                                   self->askedAt_),
                                              answer.response != PortalAnswer::kGranted && answer.error.isEmpty());
                         });
}

void PortalScreenSource::answer(const GrabOutcome& outcome, bool refused)
{
    ownWindows_->restore();
    busy_ = false;
    // Only a shot taken or refused tells; a picture that could not be read does not.
    const bool shot = std::holds_alternative<Screenshot>(outcome);
    if ((shot && !granted_) || (refused && granted_)) {
        granted_ = shot;
        if (onGranted_)
            onGranted_(granted_);
    }
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting)
        done(outcome);
}

} // namespace quib
