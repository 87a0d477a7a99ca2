/*
 * Checks how failures become text: userMessageOf() turns a caught exception into one Spanish
 * sentence for the user, and reportFailure() returns such a sentence while writing the technical
 * side to the log. The first test runs a table of exceptions through the former. The second points
 * the log at a temporary directory, reports one failure and reads the log file back.
 */
#include "app/services/errors.h"
#include "log/log_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quib;

// The text of what() stays out of every sentence here. The wording follows from the exception's
// type, its Failure value, and the HTTP status, byte count or engine output it carries.
TEST(FailureText, EachKindOfFailureIsOneSpanishSentenceToActOn)
{
    // Engine output with one useful line among noise. The expected sentence quotes the third line,
    // not the last, though both contain the word "error".
    const QString stderrOfServer = QStringLiteral(
        "build: 4750 (abc) with cc\nsystem_info: n_threads = 2\n"
        "llama_model_load: error loading model: tensor 'blk.0' data is not within the file bounds\n"
        "main: exiting due to model loading error\n");
    // Sizes are in binary units: 2497281120 / 2^30 is about 2.33, shown as "2.3 GB", and 300 << 20
    // is exactly "300 MB". A DiskFull of 0 bytes leaves the amount out. Likewise engineClosed
    // without output drops the quotation, and output with no error line is quoted as it is, minus
    // its newline.
    const struct {
        std::exception_ptr error;
        QString sentence;
    } cases[] = {
        {std::make_exception_ptr(QuibError("Host github.com not found", Failure::noConnection)),
         "No puedo conectar con internet. Comprueba tu conexión y pulsa «Reintentar»."},
        {std::make_exception_ptr(QuibError("Operation canceled", Failure::noAnswer)),
         "El servidor no ha respondido. Espera un poco y pulsa «Reintentar»."},
        {std::make_exception_ptr(HttpException("Descarga fallida (HTTP 404)", 404)),
         "El servidor de descargas ha dado un error (HTTP 404). Inténtalo de nuevo más tarde."},
        {std::make_exception_ptr(DiskFull("sin sitio", 2497281120)),
         "No queda espacio en el disco: hacen falta 2.3 GB libres. Libera espacio y pulsa «Reintentar»."},
        {std::make_exception_ptr(DiskFull("sin sitio", 300 << 20)),
         "No queda espacio en el disco: hacen falta 300 MB libres. Libera espacio y pulsa «Reintentar»."},
        {std::make_exception_ptr(DiskFull("sin sitio", 0)),
         "No queda espacio en el disco. Libera espacio y pulsa «Reintentar»."},
        {std::make_exception_ptr(HttpException("Descarga incompleta")),
         "La descarga se cortó antes de acabar. Pulsa «Reintentar» para seguir donde se quedó."},
        {std::make_exception_ptr(QuibError("El modelo de voz no se instaló correctamente", Failure::corrupt)),
         "La descarga llegó dañada y la he borrado. Pulsa «Reintentar» para bajarla de nuevo."},
        {std::make_exception_ptr(QuibError("sin firma", Failure::digestUnavailable)),
         "No he podido comprobar la firma del motor de IA, así que no lo he instalado. Comprueba tu conexión y "
         "pulsa «Reintentar»."},
        {std::make_exception_ptr(QuibError("no coincide", Failure::digestMismatch)),
         "El motor descargado no coincide con su firma y lo he borrado por seguridad. Pulsa «Reintentar» para "
         "bajarlo de nuevo."},
        {std::make_exception_ptr(QuibError("Falta el motor de IA", Failure::engineMissing)),
         "Falta el motor de IA. Elige un modelo en Ajustes para descargarlo de nuevo."},
        {std::make_exception_ptr(QuibError("cerrado", Failure::engineClosed, stderrOfServer)),
         "El motor de IA se cerró al arrancar: «llama_model_load: error loading model: tensor 'blk.0' data is not "
         "within the file bounds». Prueba con otro modelo en Ajustes."},
        {std::make_exception_ptr(QuibError("cerrado", Failure::engineClosed, "only a banner\n")),
         "El motor de IA se cerró al arrancar: «only a banner». Prueba con otro modelo en Ajustes."},
        {std::make_exception_ptr(QuibError("cerrado", Failure::engineClosed)),
         "El motor de IA se cerró al arrancar. Prueba con otro modelo en Ajustes."},
        {std::make_exception_ptr(std::runtime_error("bad_alloc somewhere")),
         "Algo ha fallado. Inténtalo otra vez; si se repite, en Ajustes > Más tienes el registro con los detalles."},
    };
    for (const auto& c : cases) {
        try {
            // Rethrowing restores the original dynamic type, and catching by reference keeps it. A
            // catch by value would slice HttpException or DiskFull down to std::exception.
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(userMessageOf(error), c.sentence) << error.what();
        }
    }
}

TEST(FailureText, ReportingLogsTheTechnicalSideAndReturnsTheSentence)
{
    QTemporaryDir state;
    // Must be set before reportFailure() and LogFile::userPath() run, so that both use the
    // temporary directory.
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    const QuibError error("El motor de IA se cerró al iniciar. build: 4750", Failure::engineClosed,
                          "build: 4750\nerror: out of memory\n");
    EXPECT_EQ(reportFailure(u"motor", error),
              "El motor de IA se cerró al arrancar: «error: out of memory». Prueba con otro modelo en Ajustes.");
    QFile log(LogFile::userPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The entry is the tag in brackets with what(), then each line of engine output indented by
    // four spaces.
    EXPECT_TRUE(text.contains("[motor] Exception: El motor de IA se cerró al iniciar. build: 4750\n"
                              "    build: 4750\n    error: out of memory\n"))
        << text.toStdString();
}
