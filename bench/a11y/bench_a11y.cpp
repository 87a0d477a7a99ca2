// Reading the window in front of real applications (zenity dialogs and a GTK editor, from
// Debian's packages) through their accessibility tree, against the recogniser reading the same
// screens in the same run; and which way xterm, which has no tree, is read.
#include "bench/support/measure.h"
#include "bench/support/own_desktop.h"
#include "host/a11y/screen_text_reader.h"
#include "host/a11y/x11_window_facts.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/screen_reader.h"
#include "host/x11/x_connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace quib;
using namespace quib::bench;

namespace {

constexpr int kRuns = 5;

const QString kNotes = QStringLiteral("Reunión del equipo de ventas el jueves a las diez\n"
                                      "Revisar el presupuesto del segundo trimestre\n"
                                      "Llamar a la gestoría por la declaración del IVA\n"
                                      "Enviar las facturas pendientes antes del viernes\n"
                                      "Preparar la presentación para el cliente de Sevilla\n");

struct Screen {
    QString name;
    QString program;
    QStringList arguments;
    QString knownText;
};

// Runs the event loop until `done` has been called (or `limitMs` passed), without polling, so the
// time measured is the reading's own.
template <typename Start> void untilDone(Start start, int limitMs)
{
    QEventLoop loop;
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished)
        loop.exec();
}

bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression notWord(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return text.toLower().split(notWord, Qt::SkipEmptyParts);
}

// The share of the known words found among the words read (each read word counts once).
double recall(const QString& known, const QString& read, int* found, int* total)
{
    QStringList seen = wordsOf(read);
    const QStringList wanted = wordsOf(known);
    int hits = 0;
    for (const QString& word : wanted) {
        const qsizetype at = seen.indexOf(word);
        if (at >= 0) {
            ++hits;
            seen.removeAt(at);
        }
    }
    *found += hits;
    *total += int(wanted.size());
    return wanted.isEmpty() ? 1.0 : double(hits) / double(wanted.size());
}

QString textOf(const ScreenText& text)
{
    QStringList lines;
    for (const ScreenTextLine& line : text.lines)
        lines << line.t;
    return lines.join(QLatin1Char('\n'));
}

class Bench {
public:
    Bench()
    {
        reader_ = std::make_unique<ScreenTextReader>(
            std::make_unique<AtspiBus>(),
            [this]() -> std::optional<WindowFacts> {
                const auto last = tracker_->lastExternalWindow();
                return last ? x11WindowFacts(x_, last->window) : std::nullopt;
            },
            [this](auto done) { recognizer_->readText(std::move(done)); }, [] { return QSizeF(1440, 900); });
    }

    std::optional<ScreenTextRead> readTree(double* ms)
    {
        std::optional<ScreenTextOutcome> outcome;
        QElapsedTimer took;
        took.start();
        untilDone(
            [&](auto finished) {
                reader_->read(Placement::Any, [&, finished](ScreenTextOutcome got) {
                    outcome = std::move(got);
                    finished();
                });
            },
            120000);
        *ms = double(took.nsecsElapsed()) / 1e6;
        if (!outcome || !std::holds_alternative<ScreenTextRead>(*outcome))
            return std::nullopt;
        return std::get<ScreenTextRead>(*outcome);
    }

    std::optional<ScreenText> recognize(double* ms)
    {
        std::optional<OcrOutcome> outcome;
        QElapsedTimer took;
        took.start();
        untilDone(
            [&](auto finished) {
                recognizer_->readText([&, finished](OcrOutcome got) {
                    outcome = std::move(got);
                    finished();
                });
            },
            120000);
        *ms = double(took.nsecsElapsed()) / 1e6;
        if (!outcome || !std::holds_alternative<ScreenText>(*outcome))
            return std::nullopt;
        return std::get<ScreenText>(*outcome);
    }

    bool inFront(qint64 pid)
    {
        const auto last = tracker_->lastExternalWindow();
        const auto facts = last ? x11WindowFacts(x_, last->window) : std::nullopt;
        return facts && facts->pid == pid;
    }

private:
    XConnection x_;
    std::unique_ptr<ActiveWindowTracker> tracker_ = makeX11ActiveWindowTracker();
    std::unique_ptr<ScreenReader> recognizer_ = makeX11ScreenReader();
    std::unique_ptr<ScreenTextReader> reader_;
};

} // namespace

int main(int argc, char** argv)
{
    if (!onOwnDesktop()) {
        QStringList args{QStringLiteral(QUIB_SOURCE_DIR "/tests/support/with_a11y_bus.sh")};
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        qputenv("QUIB_BENCH_ON_DESKTOP", "1");
        return QProcess::execute(QStringLiteral(QUIB_SOURCE_DIR "/tests/support/with_desktop.sh"), args);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    // The applications keep their settings apart from the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    const QString notes = home.filePath(QStringLiteral("notas.txt"));
    QFile file(notes);
    if (!file.open(QIODevice::WriteOnly) || file.write(kNotes.toUtf8()) < 0)
        return 1;
    file.close();

    const QString question = QStringLiteral("¿Quieres guardar los cambios del documento antes de cerrarlo? Si no "
                                            "los guardas se perderán para siempre.");
    const std::vector<Screen> screens{
        {QStringLiteral("zenity_pregunta"),
         QStringLiteral("zenity"),
         {QStringLiteral("--question"), QStringLiteral("--title=Cambios sin guardar"),
          QStringLiteral("--text=") + question, QStringLiteral("--ok-label=Guardar"),
          QStringLiteral("--cancel-label=Descartar")},
         question + QStringLiteral(" Guardar Descartar")},
        {QStringLiteral("zenity_texto"),
         QStringLiteral("zenity"),
         {QStringLiteral("--text-info"), QStringLiteral("--title=Notas"), QStringLiteral("--filename=") + notes,
          QStringLiteral("--width=720"), QStringLiteral("--height=420")},
         kNotes},
        {QStringLiteral("mousepad"), QStringLiteral("mousepad"), {QStringLiteral("--disable-server"), notes}, kNotes},
    };

    Bench bench;
    std::vector<double> treeMs, ocrMs;
    int found = 0, total = 0;
    for (const Screen& screen : screens) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(screen.program, screen.arguments);
        double ms = 0;
        const bool ready = waitFor(
            [&] {
                if (!bench.inFront(process.processId()))
                    return false;
                const auto read = bench.readTree(&ms);
                return read && read->way == TextWay::Tree;
            },
            30000);
        if (!ready) {
            std::printf("%s: not read from its tree\n", qPrintable(screen.name));
            process.kill();
            process.waitForFinished();
            continue;
        }
        QString lastText, lastRecognized;
        for (int run = 0; run < kRuns; ++run) {
            const auto tree = bench.readTree(&ms);
            if (tree && tree->way == TextWay::Tree) {
                treeMs.push_back(ms);
                lastText = textOf(tree->text);
            }
            if (const auto recognized = bench.recognize(&ms)) {
                ocrMs.push_back(ms);
                lastRecognized = textOf(*recognized);
            }
        }
        const double share = recall(screen.knownText, lastText, &found, &total);
        int ocrFound = 0, ocrTotal = 0;
        const double ocrShare = recall(screen.knownText, lastRecognized, &ocrFound, &ocrTotal);
        std::printf("%s_word_recall: %.3f\n", qPrintable(screen.name), share);
        std::printf("%s_ocr_word_recall: %.3f\n", qPrintable(screen.name), ocrShare);
        process.kill();
        process.waitForFinished();
        QThread::msleep(300);
    }

    // xterm never registers: its reading must be the recogniser's.
    QString xtermWay = QStringLiteral("none");
    {
        QProcess xterm;
        xterm.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("echo Terminal sin arbol; sleep 60")});
        double ms = 0;
        if (waitFor([&] { return bench.inFront(xterm.processId()); }, 20000)) {
            if (const auto read = bench.readTree(&ms))
                xtermWay = read->way == TextWay::Tree ? QStringLiteral("tree") : QStringLiteral("recognizer");
        }
        std::printf("xterm_look_ms: %.1f\n", ms);
        xterm.kill();
        xterm.waitForFinished();
    }

    const double tree = median(treeMs), ocr = median(ocrMs);
    std::printf("screens: %d\n", int(screens.size()));
    std::printf("load_average: %.2f\n", loadAverage());
    std::printf("a11y_look_ms: %.1f\n", tree);
    std::printf("ocr_look_ms: %.1f\n", ocr);
    std::printf("a11y_look_vs_ocr: %.4f\n", ocr > 0 ? tree / ocr : -1.0);
    std::printf("a11y_word_recall: %.3f\n", total ? double(found) / double(total) : 0.0);
    std::printf("a11y_xterm_fallback: %s\n", qPrintable(xtermWay));
    return 0;
}
