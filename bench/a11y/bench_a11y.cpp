// Reading the window in front of real applications (zenity dialogs, a GTK editor and its Save As
// chooser, a Qt 6 window of our own, a browser with local pages, all from Debian's packages)
// through their accessibility tree, against the recogniser reading the same screens in the same
// run; which way xterm, which has no tree, is read; presses confirmed by the applications' own
// reactions, and typing through the tree read back by the applications.
#include "bench/a11y/bench_pages.h"
#include "bench/support/measure.h"
#include "bench/support/own_desktop.h"
#include "host/a11y/a11y_switch.h"
#include "host/a11y/screen_text_reader.h"
#include "host/a11y/x11_window_facts.h"
#include "host/x11/active_window_tracker.h"
#include "host/x11/screen_reader.h"
#include "host/x11/x_connection.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <vector>

using namespace quib;
using namespace quib::bench;

namespace {

// Each run can add one sample to each of the three lists of times (fresh tree reading, repeated
// reading, recogniser), so a screen gives at most five samples to each median.
constexpr int kRuns = 5;

// Used twice: written to notas.txt for the programs to open, and compared as the known text with
// what is read back. Changing it here changes both together.
const QString kNotes = QStringLiteral("Reunión del equipo de ventas el jueves a las diez\n"
                                      "Revisar el presupuesto del segundo trimestre\n"
                                      "Llamar a la gestoría por la declaración del IVA\n"
                                      "Enviar las facturas pendientes antes del viernes\n"
                                      "Preparar la presentación para el cliente de Sevilla\n");

// One row of the table in main. knownText has two uses: launch() waits until half of its words are
// read from the tree, and the recall of the screen is then measured against all of them.
struct Screen {
    QString name;
    QString program;
    QStringList arguments;
    QString knownText;
    // Brings the screen up once the program's window is in front (a dialog opened from it).
    std::function<void()> open = {};
    // Evaluated when a Screen is built, so a Screen made after the qputenv calls in main already
    // carries the temporary HOME.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Each phrase is typed into a zenity field and into a Qt field, and must come back character for
// character. The emoji takes two UTF-16 units in a QString, so counting units and counting
// characters give different lengths there.
const QStringList kPhrases{QStringLiteral("ñandú ¿Qué tal? 😀"), QStringLiteral("Señora Muñoz: «¡enhorabuena!»"),
                           QStringLiteral("Cigüeña, pingüino y 12 € — ¿sí?")};

// Runs the event loop until `done` has been called (or `limitMs` passed), without polling, so the
// time measured is the reading's own.
template <typename Start> void untilDone(Start start, int limitMs)
{
    // `start` receives the callback to call when its work is done. The callback may come at once,
    // inside start(), or later from the event loop; both cases are handled below.
    QEventLoop loop;
    // The loop is the timer's receiver, so the timer goes away with it when the work finishes
    // early.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    // A quit() before exec() has no effect on the loop, so after a callback that came at once
    // exec() would sit until the time limit. The flag avoids that.
    if (!finished)
        loop.exec();
}

// Checks `done` before anything else, so a condition that already holds costs no wait. The limit
// is only looked at between two checks: a `done` that itself takes long, such as the tree reading
// in launch(), can make the whole wait longer than `limitMs`.
bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        // Events must keep running here, because the conditions waited for depend on callbacks,
        // window changes and process output that arrive through the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Lower-case runs of letters and digits; everything else separates. "presupuesto_2027.txt" gives
// "presupuesto", "2027" and "txt", since the underscore is neither letter nor digit. Accents are
// kept, so "reunión" and "reunion" are different words.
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
    // Known "a a b" against read "a b c" gives 2 of 3: the first "a" uses up the only one read,
    // and the second finds none. The counts are added to `found` and `total`, not stored over
    // them, so one pair of counters can gather several screens.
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
    // With no known words there is nothing to miss: the share is 1 and the totals stay unchanged.
    return wanted.isEmpty() ? 1.0 : double(hits) / double(wanted.size());
}

// The line break between lines also separates words for wordsOf(), so a word broken over two lines
// counts as two.
QString textOf(const ScreenText& text)
{
    QStringList lines;
    for (const ScreenTextLine& line : text.lines)
        lines << line.t;
    return lines.join(QLatin1Char('\n'));
}

// Turns the callback calls of the reader and the recogniser into calls that block until the answer
// or a time limit, running the event loop meanwhile. The reader asks this object for the window in
// front and for the recogniser, so all readings look at the same window tracker.
class Bench {
public:
    Bench()
    {
        // The functions given to the reader capture `this` and use the tracker, the X connection
        // and the recogniser, so the Bench must stay where it was built. The window is looked up
        // at each call, which lets one reader follow every program the bench starts.
        reader_ = std::make_unique<ScreenTextReader>(
            std::make_unique<AtspiBus>(),
            [this]() -> std::optional<WindowFacts> {
                const auto last = tracker_->lastExternalWindow();
                return last ? x11WindowFacts(x_, last->window) : std::nullopt;
            },
            [this](auto done) { recognizer_->readText(std::move(done)); }, [] { return QSizeF(1440, 900); });
    }

    // The text may have come from the recogniser instead of the tree, so callers check `way`
    // before they count it. `ms` is written even when there is no reading.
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
        // Two cases end as nullopt: no answer within the limit, and an answer that holds something
        // other than a reading.
        if (!outcome || !std::holds_alternative<ScreenTextRead>(*outcome))
            return std::nullopt;
        return std::get<ScreenTextRead>(*outcome);
    }

    // Calls the recogniser directly, without the reader in between, so its time and its words can
    // be compared with those of the tree.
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

    // Called before a reading that must be made afresh. The main loop leaves it out before its
    // second reading, and that is the one timed as cached.
    void forget() { reader_->forgetReadings(); }

    // Asks for OnScreen placement, unlike readTree(), because pressLine() turns the boxes of these
    // lines into points to press.
    std::optional<ScreenTextRead> readForPointing()
    {
        std::optional<ScreenTextOutcome> outcome;
        untilDone(
            [&](auto finished) {
                reader_->read(Placement::OnScreen, [&, finished](ScreenTextOutcome got) {
                    outcome = std::move(got);
                    finished();
                });
            },
            60000);
        if (!outcome || !std::holds_alternative<ScreenTextRead>(*outcome))
            return std::nullopt;
        return std::get<ScreenTextRead>(*outcome);
    }

    // Without an answer in ten seconds the result is a default-constructed Press.
    ScreenTextReader::Press press(QPointF at)
    {
        ScreenTextReader::Press pressed;
        untilDone(
            [&](auto finished) {
                reader_->pressAt(at, true, [&, finished](ScreenTextReader::Press got) {
                    pressed = got;
                    finished();
                });
            },
            10000);
        return pressed;
    }

    // Starts as NotTaken, so no answer within ten seconds counts the same as text the field did
    // not take.
    TreeTyping::Outcome type(const QString& text)
    {
        TreeTyping::Outcome typed = TreeTyping::Outcome::NotTaken;
        untilDone(
            [&](auto finished) {
                reader_->typeInto(text, [&, finished](TreeTyping::Outcome got) {
                    typed = got;
                    finished();
                });
            },
            10000);
        return typed;
    }

    QString frontTitle()
    {
        const auto last = tracker_->lastExternalWindow();
        const auto facts = last ? x11WindowFacts(x_, last->window) : std::nullopt;
        return facts ? facts->title : QString();
    }

    // Matches by process, not by window: a dialog of the same program still counts as in front.
    // False while no window is known or its facts cannot be had.
    bool inFront(qint64 pid)
    {
        const auto last = tracker_->lastExternalWindow();
        const auto facts = last ? x11WindowFacts(x_, last->window) : std::nullopt;
        return facts && facts->pid == pid;
    }

private:
    XConnection x_;
    // The reader's functions use the members above it. Members are destroyed in reverse order, so
    // `reader_` has to stay last to go first.
    std::unique_ptr<ActiveWindowTracker> tracker_ = makeX11ActiveWindowTracker();
    std::unique_ptr<ScreenReader> recognizer_ = makeX11ScreenReader();
    std::unique_ptr<ScreenTextReader> reader_;
};

} // namespace

// Runs as two processes: the first only starts the program again on a desktop of its own and
// passes on its exit code; the second measures. Results are printed as "name: value" lines. A
// missed press or an unread screen is printed too and does not change the exit code; the second
// process returns 1 only when its notes or the browser's preferences cannot be written.
int main(int argc, char** argv)
{
    if (!onOwnDesktop()) {
        // The desktop script gets the bus script as its first argument, followed by this program
        // and its own arguments, so the two wrappers are nested. The variable set below is
        // inherited by the new run.
        QStringList args{QStringLiteral(QUIB_SOURCE_DIR "/tests/support/with_a11y_bus.sh")};
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        qputenv("QUIB_BENCH_ON_DESKTOP", "1");
        return QProcess::execute(QStringLiteral(QUIB_SOURCE_DIR "/tests/support/with_desktop.sh"), args);
    }
    // Qt chooses its platform plug-in while the QApplication is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    // The applications keep their settings apart from the user's.
    QTemporaryDir home;
    // Must precede the copies of the system environment taken below: a copy made earlier would
    // still point to the user's own folders.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    const QString notes = home.filePath(QStringLiteral("notas.txt"));
    QFile file(notes);
    if (!file.open(QIODevice::WriteOnly) || file.write(kNotes.toUtf8()) < 0)
        return 1;
    file.close();

    // Qt and the browser publish their trees only when the desktop says so as they start.
    {
        A11ySwitch on;
        bool switched = false;
        on.enable([&] { switched = true; });
        // The result is not used: after five seconds the run goes on regardless, and a screen
        // whose tree cannot be read is reported by name later.
        waitFor([&] { return switched; }, 5000);
    }
    // Separate copies for Qt and for the browser, so each variable reaches only the programs it is
    // meant for.
    QProcessEnvironment qtEnvironment = QProcessEnvironment::systemEnvironment();
    qtEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QProcessEnvironment browserEnvironment = QProcessEnvironment::systemEnvironment();
    browserEnvironment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    browserEnvironment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));

    // The browser's profile: no first-run pages, nothing fetched.
    const QString profile = home.filePath(QStringLiteral("perfil"));
    QDir().mkpath(profile);
    {
        QFile prefs(profile + QStringLiteral("/user.js"));
        if (!prefs.open(QIODevice::WriteOnly))
            return 1;
        // Firefox applies user.js at each start, so these values hold for every launch with this
        // profile. A value of 0 for accessibility.force_disabled leaves accessibility to start
        // when it is asked for.
        prefs.write("user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                    "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                    "user_pref(\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true);\n"
                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
                    "user_pref(\"app.update.enabled\", false);\n"
                    "user_pref(\"accessibility.force_disabled\", 0);\n");
    }
    // Writes the page and returns its file address. The file is named after the page, so two pages
    // with one name would overwrite each other.
    const auto pageFile = [&](const Page& page) {
        const QString path = home.filePath(page.name + QStringLiteral(".html"));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(page.html.toUtf8());
        return QUrl::fromLocalFile(path).toString();
    };
    // The two instance options keep Firefox from handing the page to another running copy, which
    // would leave the window with a process that inFront() does not look for. All launches share
    // one profile, so they must run one after another.
    const auto browser = [&](const Page& page) {
        return QStringList{QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
                           profile, pageFile(page)};
    };
    // Files for the Save As chooser to list: text files, which its filter shows, and a folder.
    const QStringList files{QStringLiteral("presupuesto_2027.txt"), QStringLiteral("acta_reunion.txt"),
                            QStringLiteral("fotos_vacaciones"), QStringLiteral("contrato_alquiler.txt")};
    // A name without a dot becomes a folder, the others files of one character.
    for (const QString& name : files) {
        if (!name.contains(QLatin1Char('.'))) {
            QDir(home.path()).mkdir(name);
            continue;
        }
        QFile touch(home.filePath(name));
        if (touch.open(QIODevice::WriteOnly))
            touch.write("x");
    }

    const QString question = QStringLiteral("¿Quieres guardar los cambios del documento antes de cerrarlo? Si no "
                                            "los guardas se perderán para siempre.");
    const QString firefox = QStringLiteral("firefox-esr");
    const Page links = linksPage(), callToAction = callToActionPage(), table = longTablePage();
    // The fields follow Screen: name, program, arguments, known text, opening step, environment.
    // The known text of the chooser is the list of file names, 11 words in all, so launch() needs
    // at least 6 of them before it takes the chooser as open.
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
        {QStringLiteral("mousepad_guardar_como"),
         QStringLiteral("mousepad"),
         {QStringLiteral("--disable-server"), notes},
         files.join(QLatin1Char(' ')),
         [] {
             // The keys go to whichever window has the focus, so launch() runs this only after the
             // editor is in front.
             QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+s")});
         }},
        {QStringLiteral("qt"),
         QStringLiteral(QUIB_QT_APP),
         {QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("Informe de ventas del trimestre"),
          QStringLiteral("Aceptar"), QStringLiteral("Nombre del cliente")},
         QStringLiteral("Informe de ventas del trimestre Aceptar Nombre del cliente"),
         {},
         qtEnvironment},
        {links.name, firefox, browser(links), links.knownText, {}, browserEnvironment},
        {callToAction.name, firefox, browser(callToAction), callToAction.knownText, {}, browserEnvironment},
        {table.name, firefox, browser(table), table.knownText, {}, browserEnvironment},
    };

    Bench bench;
    QString lastSeen; // what the last reading while waiting gave, to tell why a screen never came
    // Starts a program and waits until its window is in front and its tree tells at least half of
    // `known` (a page loaded, a dialog opened).
    const auto launch = [&](QProcess& process, const Screen& screen) {
        // Standard output stays a pipe, since the press and typing checks read the program's
        // answers from it; only the error output is thrown away.
        process.setProcessEnvironment(screen.environment);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(screen.program, screen.arguments);
        bool opened = !screen.open;
        double ms = 0;
        return waitFor(
            [&] {
                // Asked again at each round, also after the opening step, so a reading is never
                // made while another program's window is in front.
                if (!bench.inFront(process.processId()))
                    return false;
                if (!opened) {
                    // Gives a window that has just appeared half a second before keys are sent to
                    // it. The step runs once; the next round then looks for what it opened.
                    QThread::msleep(500);
                    screen.open();
                    opened = true;
                    return false;
                }
                // Without this, a page still loading could be answered from the reading of an
                // earlier round.
                bench.forget();
                const auto read = bench.readTree(&ms);
                // Thrown-away counters: the readings made while waiting must not enter the final
                // recall.
                int found = 0, total = 0;
                // Cut to 2000 characters, with line breaks turned into bars, so it fits on one
                // line of the report.
                lastSeen =
                    !read ? QStringLiteral("nothing")
                          : (read->way == TextWay::Tree ? QStringLiteral("tree: ") : QStringLiteral("recognizer: ")) +
                                textOf(read->text).left(2000).replace(QLatin1Char('\n'), QLatin1Char('|'));
                return read && read->way == TextWay::Tree &&
                       (screen.knownText.isEmpty() ||
                        recall(screen.knownText, textOf(read->text), &found, &total) >= 0.5);
            },
            60000);
    };
    // Whether it has ended, within `limitMs` (a process that ended already counts).
    const auto ended = [](QProcess& process, int limitMs) {
        // waitForFinished() returns false for a process that has already ended, so the state is
        // checked first.
        return process.state() == QProcess::NotRunning || process.waitForFinished(limitMs);
    };
    // Kills instead of asking to close, so no program can stay behind a question about unsaved
    // changes. Waiting for the end keeps two browsers from using the profile at once.
    const auto stop = [](QProcess& process) {
        process.kill();
        process.waitForFinished();
        QThread::msleep(300);
    };

    std::vector<double> treeMs, cachedMs, ocrMs;
    int found = 0, total = 0;
    for (const Screen& screen : screens) {
        QProcess process;
        if (!launch(process, screen)) {
            // A screen that never came is left out of the times and out of the word totals.
            std::printf("%s: not read from its tree (last: %s)\n", qPrintable(screen.name), qPrintable(lastSeen));
            stop(process);
            continue;
        }
        QThread::msleep(500); // settled
        QString lastText, lastRecognized;
        double ms = 0;
        // The order matters: a fresh reading, then the same one without forgetting, then the
        // recogniser on the same screen. Readings that fell back to the recogniser are not timed
        // as tree readings.
        for (int run = 0; run < kRuns; ++run) {
            bench.forget();
            const auto tree = bench.readTree(&ms);
            if (tree && tree->way == TextWay::Tree) {
                treeMs.push_back(ms);
                lastText = textOf(tree->text);
            }
            if (const auto again = bench.readTree(&ms); again && again->way == TextWay::Tree)
                cachedMs.push_back(ms);
            if (const auto recognized = bench.recognize(&ms)) {
                ocrMs.push_back(ms);
                lastRecognized = textOf(*recognized);
            }
        }
        const double share = recall(screen.knownText, lastText, &found, &total);
        // Counters of its own, so that the overall word recall stays that of the tree alone.
        int ocrFound = 0, ocrTotal = 0;
        const double ocrShare = recall(screen.knownText, lastRecognized, &ocrFound, &ocrTotal);
        std::printf("%s_word_recall: %.3f\n", qPrintable(screen.name), share);
        std::printf("%s_ocr_word_recall: %.3f\n", qPrintable(screen.name), ocrShare);
        // Output to a pipe or file is held back in a buffer; flushing shows the figures of each
        // screen as soon as they exist.
        std::fflush(stdout);
        stop(process);
    }

    // Presses, each confirmed by the application's own reaction: the page's title, zenity's
    // answer, the Qt button's "clicked".
    // By pointer after the application said yes to the action and nothing came of it, or with
    // no action taken at all.
    int hits = 0, targets = 0, byAction = 0, byPointer = 0, byPointerAfterYes = 0;
    // Presses the first line whose text is exactly `text`. A value says only that a press was
    // made; whether the program reacted is for the caller to check. It is empty when the window
    // was not read from its tree or has no such line.
    const auto pressLine = [&](const QString& text) -> std::optional<ScreenTextReader::Press> {
        const auto read = bench.readForPointing();
        if (!read || read->way != TextWay::Tree)
            return std::nullopt;
        for (const ScreenTextLine& line : read->text.lines)
            if (line.t == text) {
                // The middle of the line's box: x 100, y 40, w 80, h 20 gives (140, 50).
                const QPointF at(line.x + line.w / 2, line.y + line.h / 2);
                ScreenTextReader::Press press = bench.press(at);
                if (press.way == ScreenTextReader::Press::Way::Action) {
                    ++byAction;
                } else {
                    // With way Pointer the reader supplies the point to click; otherwise the
                    // middle of the line is used.
                    const QPointF point = press.way == ScreenTextReader::Press::Way::Pointer ? press.centre : at;
                    byPointerAfterYes += press.way == ScreenTextReader::Press::Way::Pointer ? 1 : 0;
                    // One xdotool call moves and then clicks, so the click lands where the move
                    // ended. It gets whole pixels: 140.5 becomes 140.
                    QProcess::execute(QStringLiteral("xdotool"),
                                      {QStringLiteral("mousemove"), QString::number(int(point.x())),
                                       QString::number(int(point.y())), QStringLiteral("click"), QStringLiteral("1")});
                    ++byPointer;
                }
                return press;
            }
        return std::nullopt;
    };
    {
        const Page panel = clickPage();
        QProcess process;
        if (launch(
                process,
                {panel.name, firefox, browser(panel), clickTargets().join(QLatin1Char(' ')), {}, browserEnvironment})) {
            for (const QString& target : clickTargets()) {
                ++targets;
                const bool pressed = pressLine(target).has_value();
                // The page's title starts with "pulsado " and the target's text after a press;
                // only the start is compared because the browser adds its own name behind it.
                const bool reacted =
                    pressed &&
                    waitFor([&] { return bench.frontTitle().startsWith(QStringLiteral("pulsado ") + target); }, 3000);
                hits += reacted ? 1 : 0;
                if (!reacted)
                    std::printf("a11y_click_missed: %s\n", qPrintable(target));
            }
        } else {
            std::printf("firefox_panel: not read from its tree\n");
        }
        stop(process);
    }
    for (int round = 0; round < 2; ++round) {
        QProcess zenity;
        ++targets;
        // Every step must succeed in turn. zenity exits with 0 for its OK button and 1 for Cancel,
        // so a press that hit "Descartar" is a miss even though the dialog closed.
        if (launch(zenity, {QStringLiteral("zenity_guardar"),
                            QStringLiteral("zenity"),
                            {QStringLiteral("--question"), QStringLiteral("--text=¿Guardar el informe?"),
                             QStringLiteral("--ok-label=Guardar"), QStringLiteral("--cancel-label=Descartar")},
                            QStringLiteral("Guardar")}) &&
            pressLine(QStringLiteral("Guardar")) && ended(zenity, 3000) && zenity.exitCode() == 0)
            ++hits;
        else
            std::printf("a11y_click_missed: zenity Guardar\n");
        stop(zenity);
        QProcess qt;
        ++targets;
        if (launch(qt,
                   {QStringLiteral("qt_aceptar"),
                    QStringLiteral(QUIB_QT_APP),
                    {QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("Informe"), QStringLiteral("Aceptar")},
                    QStringLiteral("Aceptar"),
                    {},
                    qtEnvironment}) &&
            pressLine(QStringLiteral("Aceptar")) &&
            waitFor([&] { return qt.readAllStandardOutput().contains("clicked"); }, 3000))
            ++hits;
        else
            std::printf("a11y_click_missed: Qt Aceptar\n");
        stop(qt);
    }

    // Typing through the tree, read back by the application itself.
    int exact = 0, typings = 0;
    for (const QString& phrase : kPhrases) {
        ++typings;
        QProcess zenity;
        zenity.setProcessChannelMode(QProcess::SeparateChannels);
        // No press on the field comes first, so the text goes to whatever has the focus when the
        // dialog opens. zenity prints the entry when "Guardar" is pressed, with a line break that
        // trimmed() removes; the phrases have no blanks at their ends to lose.
        if (launch(zenity,
                   {QStringLiteral("zenity_campo"),
                    QStringLiteral("zenity"),
                    {QStringLiteral("--entry"), QStringLiteral("--text=Escribe"), QStringLiteral("--ok-label=Guardar")},
                    QStringLiteral("Escribe Guardar")}) &&
            bench.type(phrase) == TreeTyping::Outcome::Typed && pressLine(QStringLiteral("Guardar")) &&
            ended(zenity, 3000) && QString::fromUtf8(zenity.readAllStandardOutput()).trimmed() == phrase)
            ++exact;
        else
            std::printf("a11y_typing_missed: zenity %s\n", qPrintable(phrase));
        stop(zenity);

        ++typings;
        QProcess qt;
        QByteArray printed;
        if (launch(qt, {QStringLiteral("qt_campo"),
                        QStringLiteral(QUIB_QT_APP),
                        {QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("Ficha"), QStringLiteral("Aceptar"),
                         QStringLiteral("Nombre")},
                        QStringLiteral("Ficha Nombre"),
                        {},
                        qtEnvironment}) &&
            pressLine(QStringLiteral("Nombre")) && bench.type(phrase) == TreeTyping::Outcome::Typed &&
            waitFor(
                [&] {
                    // Output may arrive in pieces, so it is gathered until the whole line is
                    // there; a single piece could end in the middle of a phrase.
                    printed += qt.readAllStandardOutput();
                    return printed.contains(("field: " + phrase + "\n").toUtf8());
                },
                3000))
            ++exact;
        else
            std::printf("a11y_typing_missed: Qt %s\n", qPrintable(phrase));
        stop(qt);
    }

    // The browser's page says yes to setting text and does nothing: typing goes to the keys.
    QString browserTyping = QStringLiteral("none");
    {
        const Page form{QStringLiteral("firefox_campo"),
                        QStringLiteral("<!doctype html><html lang=es><meta charset=utf-8><title>Campo</title>"
                                       "<body><label>Ciudad <input autofocus></label></body></html>"),
                        QStringLiteral("Ciudad")};
        QProcess process;
        if (launch(process, {form.name, firefox, browser(form), form.knownText, {}, browserEnvironment})) {
            const TreeTyping::Outcome typed = bench.type(QStringLiteral("Sevilla"));
            // "keys" stands for NotTaken, also when no answer came in time; "spoiled" for any
            // other outcome. "none" remains when the page was never read from its tree.
            browserTyping = typed == TreeTyping::Outcome::Typed      ? QStringLiteral("tree")
                            : typed == TreeTyping::Outcome::NotTaken ? QStringLiteral("keys")
                                                                     : QStringLiteral("spoiled");
        }
        stop(process);
    }
    // xterm never registers: its reading must be the recogniser's.
    QString xtermWay = QStringLiteral("none");
    {
        QProcess xterm;
        // Started without launch(), which would wait for a tree reading. The sleep keeps the
        // terminal open while it is read.
        xterm.start(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                              QStringLiteral("echo Terminal sin arbol; sleep 60")});
        double ms = 0;
        if (waitFor([&] { return bench.inFront(xterm.processId()); }, 20000)) {
            if (const auto read = bench.readTree(&ms))
                xtermWay = read->way == TextWay::Tree ? QStringLiteral("tree") : QStringLiteral("recognizer");
        }
        // Stays 0.0 when xterm never came to the front.
        std::printf("xterm_look_ms: %.1f\n", ms);
        xterm.kill();
        xterm.waitForFinished();
    }

    const double tree = median(treeMs), ocr = median(ocrMs);
    std::printf("a11y_look_cached_ms: %.1f\n", median(cachedMs));
    std::printf("a11y_click_targets: %d\n", targets);
    // These counts include the presses made in the typing part, on "Guardar" and "Nombre", so
    // actions and pointer clicks together can exceed the number of targets.
    std::printf("a11y_click_by_action: %d\n", byAction);
    std::printf("a11y_click_by_pointer: %d\n", byPointer);
    std::printf("a11y_click_by_pointer_after_unanswered_action: %d\n", byPointerAfterYes);
    std::printf("a11y_click_hit_rate: %.3f\n", targets ? double(hits) / double(targets) : 0.0);
    std::printf("a11y_typing_exact: %.3f\n", typings ? double(exact) / double(typings) : 0.0);
    std::printf("a11y_browser_typing: %s\n", qPrintable(browserTyping));
    // The size of the table, with the screens that could not be read.
    std::printf("screens: %d\n", int(screens.size()));
    std::printf("load_average: %.2f\n", loadAverage());
    std::printf("a11y_look_ms: %.1f\n", tree);
    std::printf("ocr_look_ms: %.1f\n", ocr);
    // Below 1 the tree is faster: 12 ms against 480 ms gives 0.0250. It is -1 when there is no
    // recogniser time to divide by.
    std::printf("a11y_look_vs_ocr: %.4f\n", ocr > 0 ? tree / ocr : -1.0);
    // Pooled over words, not averaged over screens, so long texts weigh more: 9 of 10 and 40 of 90
    // give 0.490, while the mean of the two shares would be 0.672.
    std::printf("a11y_word_recall: %.3f\n", total ? double(found) / double(total) : 0.0);
    std::printf("a11y_xterm_fallback: %s\n", qPrintable(xtermWay));
    return 0;
}
