/*
 * Turns caught exceptions into two texts: a technical one for the log and a Spanish sentence for
 * the user. reportFailure joins both paths, logging the text form plus any detail and returning
 * the sentence. The sentence depends on the Failure kind carried by a QuibError; other exceptions
 * count as general. Program output reaches the user only when the engine closed while starting,
 * and then as one shortened line.
 */
#include "app/services/errors.h"

#include "log/log_file.h"

#include <QRegularExpression>
#include <QStringList>

namespace quib {

namespace {

// In characters; keeps one long line of program output from filling the message.
constexpr qsizetype kLongestQuotedLine = 160;

QString sizeText(qint64 bytes)
{
    // Units are binary: 1610612736 bytes read "1.5 GB".
    constexpr double kGiB = 1073741824.0;
    if (bytes >= kGiB)
        return QString::number(double(bytes) / kGiB, 'f', 1) + QStringLiteral(" GB");
    // Rounds up, so the user is not told to free less than is needed: 1500000 bytes give "2 MB".
    // The result is at least 1 MB.
    return QString::number(qMax<qint64>(1, (bytes + (1 << 20) - 1) >> 20)) + QStringLiteral(" MB");
}

// The line of a program's error output that says what failed: the first one that speaks of an
// error, else the first one with anything on it.
QString firstErrorLine(const QString& output)
{
    // Matches inside words and in any case, so "Failed" and "ERROR:" both count.
    static const QRegularExpression kError(QStringLiteral("error|failed|fatal|cannot|unable"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The fallback, used once the whole output has been read without a match. For "loading model"
    // followed by "error: out of memory" the second line wins; empty output gives an empty string.
    QString first;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (kError.match(line).hasMatch())
            return line.left(kLongestQuotedLine);
        if (first.isEmpty())
            first = line.left(kLongestQuotedLine);
    }
    return first;
}

QString engineClosedMessage(const QString& errorOutput)
{
    const QString line = firstErrorLine(errorOutput);
    // Without a usable line the sentence ends at the fact itself, so no empty quotes are shown.
    const QString what = line.isEmpty() ? QStringLiteral("El motor de IA se cerró al arrancar.")
                                        : QStringLiteral("El motor de IA se cerró al arrancar: «%1».").arg(line);
    return what + QStringLiteral(" Prueba con otro modelo en Ajustes.");
}

} // namespace

QString textFormOf(const std::exception& error)
{
    // textForm is virtual, so each subclass keeps its own prefix, or none as with
    // DownloadCancelled; what() holds only the bare message.
    if (const auto* quib = dynamic_cast<const QuibError*>(&error))
        return quib->textForm();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString userMessageOf(const std::exception& error)
{
    const auto* quib = dynamic_cast<const QuibError*>(&error);
    // A null pointer always maps to general, so the cases below that use quib never see null.
    const Failure kind = quib ? quib->kind() : Failure::general;
    switch (kind) {
    case Failure::noConnection:
        return QStringLiteral("No puedo conectar con internet. Comprueba tu conexión y pulsa «Reintentar».");
    case Failure::noAnswer:
        return QStringLiteral("El servidor no ha respondido. Espera un poco y pulsa «Reintentar».");
    case Failure::httpStatus:
        // The cast is unchecked: whatever throws with this kind must be an HttpException. The same
        // holds for diskFull and DiskFull below.
        return QStringLiteral("El servidor de descargas ha dado un error (HTTP %1). Inténtalo de nuevo más tarde.")
            .arg(static_cast<const HttpException*>(quib)->status());
    case Failure::diskFull: {
        const qint64 needed = static_cast<const DiskFull*>(quib)->neededBytes();
        // Zero means the size is unknown, so no figure is given.
        if (needed <= 0)
            return QStringLiteral("No queda espacio en el disco. Libera espacio y pulsa «Reintentar».");
        return QStringLiteral(
                   "No queda espacio en el disco: hacen falta %1 libres. Libera espacio y pulsa «Reintentar».")
            .arg(sizeText(needed));
    }
    case Failure::incomplete:
        return QStringLiteral("La descarga se cortó antes de acabar. Pulsa «Reintentar» para seguir donde se quedó.");
    case Failure::corrupt:
        return QStringLiteral("La descarga llegó dañada y la he borrado. Pulsa «Reintentar» para bajarla de nuevo.");
    case Failure::digestUnavailable:
        return QStringLiteral("No he podido comprobar la firma del motor de IA, así que no lo he instalado. "
                              "Comprueba tu conexión y pulsa «Reintentar».");
    case Failure::digestMismatch:
        return QStringLiteral("El motor descargado no coincide con su firma y lo he borrado por seguridad. "
                              "Pulsa «Reintentar» para bajarlo de nuevo.");
    case Failure::unpackFailed:
        return QStringLiteral("No he podido descomprimir el motor de IA. Comprueba que queda espacio en el disco "
                              "y pulsa «Reintentar».");
    case Failure::modelMissing:
        return QStringLiteral("No tengo ningún modelo de IA. Elige uno en Ajustes para descargarlo.");
    case Failure::engineMissing:
        return QStringLiteral("Falta el motor de IA. Elige un modelo en Ajustes para descargarlo de nuevo.");
    case Failure::engineClosed:
        return engineClosedMessage(quib->detail());
    case Failure::engineTimeout:
        return QStringLiteral("El modelo tardó demasiado en cargar. Prueba con uno más ligero en Ajustes.");
    case Failure::ownServer:
        // The message is shown word for word, so code throwing this kind must write it for the
        // user.
        return quib->message();
    case Failure::general:
        // Leaves the switch for the generic sentence. With no default label, a compiler can warn
        // when a new kind lacks its case.
        break;
    }
    return QStringLiteral("Algo ha fallado. Inténtalo otra vez; si se repite, en Ajustes > Más tienes el registro "
                          "con los detalles.");
}

QString reportFailure(QStringView source, const std::exception& error)
{
    QString technical = textFormOf(error);
    // The detail goes on a line of its own, in the log only.
    if (const auto* quib = dynamic_cast<const QuibError*>(&error); quib && !quib->detail().isEmpty())
        technical += QLatin1Char('\n') + quib->detail();
    LogFile::write(source, technical);
    return userMessageOf(error);
}

} // namespace quib
