// How long after the user's yes Quib's input reaches the allowed application
// (./quib bench consent). The real host and app in this process on a desktop of their own
// (Xvfb + openbox), another application in its own process stamping each key and click as it
// arrives, a scripted model. Every round starts with Quib's own window active (a typed
// request, a click on "Sí, esta vez"), so the allowed window has to be brought back each time.
//   consent_to_key_ms                  median of 20: click on the answer -> first key in the app
//   consent_to_key_p90_ms              the 90th percentile of the same
//   xtest_key_ms                       reference, same run: a synthetic key straight to the
//                                      focused app (the desktop's own input latency)
//   consent_to_click_ms                median of 5: click on the answer -> the click in the app
//   click_ocr_ms                       median of 3 screen readings of the same screen
//   consent_to_click_without_ocr_ms    the two above subtracted: focus, frame (800 ms), click
#include "bench/support/own_desktop.h"
#include "host/x11/input_synth.h"
#include "host/x11/screen_reader.h"
#include "tests/e2e/desktop_session.h"
#include "tests/support/input_wait.h"
#include "tests/support/other_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quib;
using namespace quib::test;
using nlohmann::ordered_json;

namespace {

constexpr int kKeyRounds = 20;
constexpr int kClickRounds = 5;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

ordered_json reply(const char* type, const char* arg)
{
    const ordered_json action{{"type", type}, {"arg", arg}};
    const ordered_json content{{"say", ""}, {"actions", ordered_json::array({action})}, {"continue", false}};
    return ordered_json{{"content", content.dump()}};
}

// From the click on "Sí, esta vez" to the first stamp that `stamps` gains.
double roundMs(DesktopSession& quib, const QString& request, const QString& question,
               const std::function<const std::vector<qint64>&()>& stamps)
{
    const size_t before = stamps().size();
    if (!quib.ask(request) || !quib.waitForText(question, 30000))
        return -1;
    QAbstractButton* yes = nullptr;
    if (!QTest::qWaitFor([&] { return (yes = quib.button(QStringLiteral("Sí, esta vez"))) != nullptr; }, 5000))
        return -1;
    QTest::qWait(50);
    const qint64 answeredNs = monotonicNs();
    quib.click(quib.button(QStringLiteral("Sí, esta vez")));
    if (!QTest::qWaitFor([&] { return stamps().size() > before; }, 30000))
        return -1;
    const double ms = double(stamps()[before] - answeredNs) / 1e6;
    quib.waitCardGone(5000);
    // A request made while a turn runs is ignored, and a click's turn lasts 700 ms past the click.
    QTest::qWait(1200);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (!quib::bench::onOwnDesktop())
        return quib::bench::runOnOwnDesktop(argc, argv, QStringLiteral(QUIB_SOURCE_DIR));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QUIB_OTHER_APP", QUIB_OTHER_APP_PATH);
    qputenv("QUIB_STANDIN_SERVER", QUIB_STANDIN_SERVER_PATH);
    qputenv("QUIB_APP_FOLDER", QUIB_APP_FOLDER_PATH);
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);

    ordered_json replies = ordered_json::array();
    for (int i = 0; i < kKeyRounds; ++i)
        replies.push_back(reply("type_text", "x"));
    for (int i = 0; i < kClickRounds; ++i)
        replies.push_back(reply("click_text", "Aceptar"));
    DesktopSession quib(QByteArray::fromStdString(replies.dump()));
    if (!quib.start()) {
        std::fprintf(stderr, "bench consent: Quib did not start\n");
        return 1;
    }
    OtherApp notas(QStringLiteral("Notas"), {40, 40, 700, 300}, QStringLiteral("Pulsa Aceptar para seguir"));
    if (!notas.waitReady() || !QTest::qWaitFor([&] { return quib.activeWindow() == notas.window(); }, 5000)) {
        std::fprintf(stderr, "bench consent: the other application did not come up\n");
        return 1;
    }

    // Reference: a key straight into the focused application.
    auto hand = makeX11InputSynth();
    std::vector<double> direct;
    for (int i = 0; i < kKeyRounds; ++i) {
        const size_t before = notas.keyTimesNs().size();
        const qint64 sentNs = monotonicNs();
        test::pressKey(*hand, QStringLiteral("x"), {});
        if (QTest::qWaitFor([&] { return notas.keyTimesNs().size() > before; }, 5000))
            direct.push_back(double(notas.keyTimesNs()[before] - sentNs) / 1e6);
        QTest::qWait(20);
    }

    std::vector<double> keys;
    for (int i = 0; i < kKeyRounds; ++i) {
        const double ms = roundMs(quib, QStringLiteral("escribe una x"),
                                  QStringLiteral("¿Me das permiso para escribir «Notas»?"),
                                  [&]() -> const std::vector<qint64>& { return notas.keyTimesNs(); });
        if (ms >= 0)
            keys.push_back(ms);
    }

    std::vector<double> clicks;
    for (int i = 0; i < kClickRounds; ++i) {
        const double ms = roundMs(quib, QStringLiteral("pulsa aceptar"),
                                  QStringLiteral("¿Me das permiso para tocar «Notas»?"),
                                  [&]() -> const std::vector<qint64>& { return notas.clickTimesNs(); });
        if (ms >= 0)
            clicks.push_back(ms);
    }

    // The screen reading that each click round includes, on the same screen.
    std::vector<double> readings;
    auto reader = makeX11ScreenReader();
    for (int i = 0; i < 3; ++i) {
        bool done = false;
        QElapsedTimer elapsed;
        elapsed.start();
        reader->readText([&](const OcrOutcome&) { done = true; });
        if (QTest::qWaitFor([&] { return done; }, 60000))
            readings.push_back(double(elapsed.elapsed()));
    }

    const double clickMs = percentile(clicks, 0.5);
    const double ocrMs = percentile(readings, 0.5);
    std::printf("consent_to_key_ms: %.1f\n", percentile(keys, 0.5));
    std::printf("consent_to_key_p90_ms: %.1f\n", percentile(keys, 0.9));
    std::printf("consent_to_key_rounds: %zu\n", keys.size());
    std::printf("xtest_key_ms: %.1f\n", percentile(direct, 0.5));
    std::printf("consent_to_click_ms: %.1f\n", clickMs);
    std::printf("click_ocr_ms: %.1f\n", ocrMs);
    std::printf("consent_to_click_without_ocr_ms: %.1f\n", clickMs - ocrMs);
    std::printf("consent_to_click_rounds: %zu\n", clicks.size());
    return keys.size() == size_t(kKeyRounds) && clicks.size() == size_t(kClickRounds) ? 0 : 1;
}
