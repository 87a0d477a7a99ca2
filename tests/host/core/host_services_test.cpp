/*
 * Tests the host's services directly, without the method channel: permissions, sound settings,
 * sounds, the folder picker, the tray menu and the install layout. Desktop answers come from
 * lambdas over local variables, and installed files from temporary folders, so a test can change
 * the surroundings between two calls and see the service follow. Other tests use the real thing:
 * the installed sound theme, audio output, and a recording taken from a null sink. Services that
 * answer through a callback are wrapped in small helpers that wait with a time limit, so a missing
 * answer becomes a failed comparison.
 */
#include "host/sound/file_sound.h"
#include "host/folder_picker.h"
#include "host/layout/install_layout.h"
#include "host/permissions.h"
#include "host/sound/sound_player.h"
#include "host/sound_settings.h"
#include "host/tray_menu.h"
#include "tests/host/voice/null_sink.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QFileInfo>
#include <QWaveDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quib::host;

namespace {

// A mono 16-bit PCM WAV of a sine tone.
QByteArray toneWav(int durationMs, int rateHz = 22050)
{
    // Whole frames, rounded down: 60 ms at 22050 Hz is 1323 frames, so 2646 bytes of samples.
    const int frames = rateHz * durationMs / 1000;
    // Left uninitialized because the loop below writes all the frames.
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = qint16(8000 * std::sin(2 * M_PI * 660 * i / rateHz));
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    // 36 is what the header holds after this field, so a 60 ms tone gives 2682 here.
    u32(36 + pcm.size());
    wav.append("WAVEfmt ");
    // The first of the 16-bit fields, the format tag, lands at byte 20 of the file. A later test
    // overwrites it there, so the header's layout has to stay as it is.
    u32(16), u16(1), u16(1), u32(rateHz), u32(rateHz * 2), u16(2), u16(16);
    wav.append("data");
    u32(pcm.size());
    return wav + pcm;
}

// Creates the parent folders as needed. It returns nothing because ASSERT_TRUE needs a void
// function, and a failure there leaves this helper but not the calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Turns the callback into a return value. With no answer within ten seconds the result is empty,
// which equals neither true nor false, so the caller's check fails.
std::optional<bool> playFile(SoundPlayer& player, const QString& path, float volume)
{
    std::optional<bool> answer;
    player.playFile(path, volume, [&](bool opened) { answer = opened; });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 10000);
    return answer;
}

} // namespace

// A request where nothing asks the user answers inside the call.
static QString requested(const Permissions& permissions, const QString& kind)
{
    // Not a real status, so a request that has not answered by the time it returns shows up in the
    // comparison.
    QString answer = QStringLiteral("(no answer)");
    permissions.request(kind, [&](const QString& status) { answer = status; });
    return answer;
}

TEST(Permissions, EachKindReadsItsOwnSourceAndMapsItByKind)
{
    // Captured by reference, so one Permissions object sees the changes made in the loop.
    bool mic = false, speech = false, screen = false, trusted = false;
    // The sources are positional: microphone, speech, screen, input control. The folder that
    // doesn't exist keeps the sound settings from finding an entry.
    const Permissions permissions({[&] { return mic; }, [&] { return speech; }, [&] { return screen; },
                                   [&] { return trusted; }},
                                  SoundSettings({QStringLiteral("/nonexistent")}));
    // The expected status while the kind's own source is off differs: denied for microphone and
    // speech, notDetermined for screen and accessibility.
    struct Case {
        const char* kind;
        bool* source;
        const char* off;
    };
    const Case cases[] = {{"microphone", &mic, "denied"},
                          {"speech", &speech, "denied"},
                          {"screen", &screen, "notDetermined"},
                          {"accessibility", &trusted, "notDetermined"}};
    for (const Case& c : cases) {
        // The two halves mirror each other: first all the other sources are on, then all of them
        // are off. A kind that read a wrong source would fail in one of them.
        mic = speech = screen = trusted = true;
        *c.source = false;  // only this kind's own source is off
        EXPECT_EQ(permissions.status(c.kind), QString::fromLatin1(c.off)) << c.kind;
        EXPECT_EQ(requested(permissions, c.kind), QString::fromLatin1(c.off)) << c.kind;
        *c.source = true;
        mic = speech = screen = trusted = false;
        *c.source = true;
        EXPECT_EQ(permissions.status(c.kind), "granted") << c.kind;
        EXPECT_EQ(requested(permissions, c.kind), "granted") << c.kind;
    }
    // With all sources on, a denied can come just from the name, which must match in case and
    // without spaces.
    mic = speech = screen = trusted = true;
    for (const char* kind : {"", "camera", "Microphone", "screen "}) {
        EXPECT_EQ(permissions.status(kind), "denied") << kind;
        EXPECT_EQ(requested(permissions, kind), "denied") << kind;
    }
}

// Applications publishing their trees: unavailable without an accessibility bus, and a request
// switches it on where it is off (never where it is on or missing).
TEST(Permissions, AppAccessibilityIsSwitchedOnByItsRequest)
{
    // Three states: empty means there is no accessibility bus, false that it is off, true that it
    // is on.
    std::optional<bool> on;
    int switched = 0;
    PermissionSources sources{[] { return true; }, [] { return true; }, [] { return true; }, [] { return true; }};
    sources.appTreesOn = [&] { return on; };
    // Calls done before returning, so the helper still gets its answer inside the request.
    sources.switchAppTreesOn = [&](std::function<void()> done) {
        ++switched;
        on = true;
        done();
    };
    const Permissions permissions(std::move(sources), SoundSettings({QStringLiteral("/nonexistent")}));
    EXPECT_EQ(permissions.status("appAccessibility"), "unavailable");
    EXPECT_EQ(requested(permissions, "appAccessibility"), "unavailable");
    // Neither reading the status nor asking without a bus reached the switch.
    EXPECT_EQ(switched, 0);
    on = false;
    EXPECT_EQ(permissions.status("appAccessibility"), "notDetermined");
    EXPECT_EQ(requested(permissions, "appAccessibility"), "granted");
    EXPECT_EQ(requested(permissions, "appAccessibility"), "granted");
    // Two requests but one switch: the second found it already on.
    EXPECT_EQ(switched, 1);
}

TEST(Permissions, WhereTheDesktopAsksTheRequestWaitsForItsAnswer)
{
    bool screen = false, trusted = false;
    // The callback of the latest question. Calling it plays the part of the user answering the
    // desktop's dialog.
    std::function<void(bool, QString)> pending;
    int asked = 0;
    PermissionSources sources{[] { return true; }, [] { return true; }, [&] { return screen; }, [&] { return trusted; }};
    // Both the screen and the input question use this lambda, so they share the count and the
    // pending callback. They must be set before the sources are moved into the object.
    sources.askScreen = [&](auto done) { ++asked; pending = std::move(done); };
    sources.askInput = sources.askScreen;
    const Permissions permissions(std::move(sources), SoundSettings({QStringLiteral("/nonexistent")}));

    for (const char* kind : {"screen", "accessibility"}) {
        bool* source = QLatin1String(kind) == QLatin1String("screen") ? &screen : &trusted;
        std::vector<QString> answers, reasons;
        const auto request = [&] {
            permissions.request(QString::fromLatin1(kind), [&](const QString& s) { answers.push_back(s); },
                                [&](const QString& r) { reasons.push_back(r); });
        };
        request();
        EXPECT_TRUE(answers.empty()) << kind;  // the desktop's dialog is open
        // A refusal leaves the kind undetermined, not denied, and passes the desktop's reason to
        // the second callback. The next request may therefore ask again.
        pending(false, QStringLiteral("Has dicho que no"));
        EXPECT_EQ(answers, std::vector<QString>{"notDetermined"}) << kind;
        EXPECT_EQ(reasons, std::vector<QString>{"Has dicho que no"}) << kind;
        request();
        *source = true;
        // The source is turned on first, as the desktop would have it by the time it reports a
        // yes.
        pending(true, QString());
        EXPECT_EQ(answers.back(), "granted") << kind;
        // Still the one from the refusal: a yes adds no reason.
        EXPECT_EQ(reasons.size(), 1u);
        // Once granted nothing asks again.
        const int before = asked;
        request();
        EXPECT_EQ(asked, before);
        EXPECT_EQ(answers.back(), "granted");
    }
    // The other kinds never ask.
    EXPECT_EQ(requested(permissions, QStringLiteral("microphone")), "granted");
    // Two kinds, each asked twice: once refused and once granted.
    EXPECT_EQ(asked, 4);
}

struct SoundSettingsFixture : ::testing::Test {
    // Comes first because the paths below are built from it during initialization.
    QTemporaryDir tmp;
    QString home = tmp.filePath("home"), system = tmp.filePath("system");
    QString record = tmp.filePath("launched");
    QString launcher = tmp.filePath("fake-gio");

    // The script writes to a ".part" file and renames it, so the record appears whole and
    // launched() can't read half of it.
    void SetUp() override
    {
        // Records its arguments, one per line, the way a real launcher would receive them.
        writeFile(launcher, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.toUtf8() + ".part\"\n"
                            "mv \"" + record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
        // A newly written file is not executable, and the script is run directly.
        QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void entry(const QString& dataDir, const QString& id) { writeFile(dataDir + "/applications/" + id + ".desktop", "[Desktop Entry]\n"); }
    // Waits for the script, which runs as a process of its own. With no record after ten seconds
    // the list is empty. Each line is one argument.
    QStringList launched()
    {
        (void)QTest::qWaitFor([&] { return QFile::exists(record); }, 10000);
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(SoundSettingsFixture, OpensThePreferredInstalledEntryThroughTheLauncher)
{
    // The volume control is in both folders and the KDE page just in the second, so the next check
    // tells the order of entries from the order of folders.
    entry(system, "pavucontrol");
    entry(system, "kcm_pulseaudio");
    entry(home, "pavucontrol");
    const SoundSettings settings({home, system}, launcher);
    // KDE's settings come before the volume control, wherever each is installed.
    EXPECT_EQ(settings.entryFile(), system + "/applications/kcm_pulseaudio.desktop");
    // Added after the object was built and still found, so the folders are read on each call.
    // GNOME's panel ranks above KDE's page.
    entry(system, "gnome-sound-panel");
    EXPECT_EQ(settings.entryFile(), system + "/applications/gnome-sound-panel.desktop");

    const Permissions permissions({[] { return true; }, [] { return true; }, [] { return true; }, [] { return true; }},
                                  settings);
    for (const char* kind : {"speech", "screen", "accessibility", "other"})
        permissions.openSettings(kind);
    permissions.openSettings("microphone");
    // The launcher gets the word "launch" and then the full path of the entry.
    EXPECT_EQ(launched(), (QStringList{"launch", system + "/applications/gnome-sound-panel.desktop"}));
}

TEST_F(SoundSettingsFixture, WithoutAnyEntryNothingIsLaunched)
{
    entry(home, "org.gnome.Settings");  // the settings app itself is not its sound page
    const SoundSettings settings({home, system}, launcher);
    EXPECT_EQ(settings.entryFile(), std::nullopt);
    EXPECT_FALSE(settings.open());
    // Neither an entry nor a launcher: still a plain false.
    EXPECT_FALSE(SoundSettings({home}, tmp.filePath("no-such-launcher")).open());
    // Time for a launcher started by mistake to write its record before its absence is checked.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(record));
}

// The theme folder doesn't exist yet when the player is built; a test that needs it fills it
// later. The temporary folder is declared first so that it outlives the player.
struct SoundPlayerFixture : ::testing::Test {
    QTemporaryDir tmp;
    SoundPlayer player{{tmp.filePath("theme")}};
};

TEST_F(SoundPlayerFixture, PlayedFilesOverlapAndEachLeavesWhenItEnds)
{
    const QString shortTone = tmp.filePath("short.wav"), longTone = tmp.filePath("long.wav");
    writeFile(shortTone, toneWav(60));
    // Long enough that a busy machine still sees it alone once the short ones are done.
    writeFile(longTone, toneWav(3000));
    EXPECT_EQ(playFile(player, longTone, 0.25f), true);
    EXPECT_EQ(playFile(player, shortTone, 0.9f), true);
    EXPECT_EQ(playFile(player, shortTone, 0.5f), true);  // the same file again, from the cache
    // The 60 ms tones have to be listed still at this point, so nothing slow belongs between the
    // calls and this check.
    ASSERT_EQ(player.playing().size(), 3u);
    // Sounds are listed in the order they were started, so the long one is at the front.
    EXPECT_FLOAT_EQ(player.playing()[0]->volume(), 0.25f);
    // Playing one file twice gives two sounds of their own, not one that is restarted.
    EXPECT_NE(player.playing()[1], player.playing()[2]);
    // The short tones leave while the 3 second one stays, so the entries go independently.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playing().size() == 1; }, 10000));
    EXPECT_EQ(player.playing()[0]->source(), QUrl::fromLocalFile(longTone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.playing().empty(); }, 10000));
}

// The audio sink spins the event loop while it closes: a player let go mid-sound, or while the
// sounds that just ended wait to be let go, must not free any of them twice.
TEST_F(SoundPlayerFixture, APlayerLetGoWhileSoundsPlayOrJustEndedGoesQuietly)
{
    const QString shortTone = tmp.filePath("short.wav"), longTone = tmp.filePath("long.wav");
    writeFile(shortTone, toneWav(40));
    writeFile(longTone, toneWav(700));
    {
        SoundPlayer busy{{tmp.filePath("theme")}};
        EXPECT_EQ(playFile(busy, longTone, 0.5f), true);
        EXPECT_EQ(playFile(busy, shortTone, 0.5f), true);
        // A condition that stays false makes this a fixed wait. 50 ms is more than the 40 ms tone
        // and far less than the 700 ms one, so the scope ends around the end of one sound and in
        // the middle of the other.
        quib::test::waitUntil([] { return false; }, 50);
    }
    {
        // Here both sounds have ended, and the player goes while they are still waiting to be
        // released.
        SoundPlayer done{{tmp.filePath("theme")}};
        EXPECT_EQ(playFile(done, shortTone, 0.5f), true);
        EXPECT_EQ(playFile(done, shortTone, 0.5f), true);
        // A wait that leaves the ended sounds' clean-up pending.
        ASSERT_TRUE(quib::test::waitUntil([&] { return done.playing().empty(); }, 10000));
    }
    // Leaves time for anything still queued by the two players to run after they are gone.
    quib::test::waitUntil([] { return false; }, 200);
}

TEST_F(SoundPlayerFixture, FilesThatCannotBeOpenedAnswerFalseAndPlayNothing)
{
    const QByteArray tone = toneWav(200);
    QByteArray floatTone = tone;
    floatTone[20] = 3;  // IEEE float with 16-bit samples: a format that does not exist
    writeFile(tmp.filePath("noise.wav"), "RIFF this is not audio at all, only some text");
    writeFile(tmp.filePath("empty.wav"), "");
    // 30 bytes end inside the format chunk, which runs to byte 36.
    writeFile(tmp.filePath("header.wav"), tone.left(30));
    // The header is intact but promises twice the samples that follow: 8820 bytes are announced
    // and the whole file has 4432.
    writeFile(tmp.filePath("cut.wav"), tone.left(tone.size() / 2));
    writeFile(tmp.filePath("float.wav"), floatTone);
    QDir().mkpath(tmp.filePath("folder.wav"));
    for (const char* name : {"missing.wav", "noise.wav", "empty.wav", "header.wav", "cut.wav", "float.wav", "folder.wav", ""}) {
        // The empty name stands for an empty path; joined to the folder it would have named the
        // folder itself.
        const QString path = *name ? tmp.filePath(name) : QString();
        EXPECT_EQ(playFile(player, path, 0.9f), false) << path.toStdString();
        EXPECT_TRUE(player.playing().empty());
    }
}

TEST_F(SoundPlayerFixture, NamedSoundsComeFromTheThemeAndUnknownNamesAreSilent)
{
    const QString theme = tmp.filePath("theme");
    // Not real audio: these files are just looked up by name here and not played.
    writeFile(theme + "/complete.oga", "x");
    writeFile(theme + "/bell.wav", "x");
    // A sound's name maps to a theme file with another name, and both .oga and .wav are accepted.
    EXPECT_EQ(player.soundFile("Glass"), theme + "/complete.oga");
    EXPECT_EQ(player.soundFile("Tink"), theme + "/bell.wav");
    // "Pop" is a known name whose file this theme lacks, "glass" differs in case, and the other
    // two are unknown. All of them give nothing.
    for (const char* absent : {"Pop", "glass", "Basso", ""})
        EXPECT_EQ(player.soundFile(absent), std::nullopt) << absent;

    player.playSound("Basso");
    player.playSound("Funk");  // not installed in this theme
    EXPECT_TRUE(player.namedPlaying().isEmpty());
}

namespace {

// Decodes a mono 16-bit WAV into samples from -1 up to just below 1. A file that can't be read or
// has another format gives an empty list, which the caller has to check.
std::vector<float> waveSamples(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QWaveDecoder decoder(&file);
    if (!decoder.open(QIODevice::ReadOnly) || decoder.audioFormat().sampleFormat() != QAudioFormat::Int16 ||
        decoder.audioFormat().channelCount() != 1)
        return {};
    const QByteArray pcm = decoder.read(decoder.size());
    std::vector<float> out(size_t(pcm.size() / 2));
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(s[i]) / 32768.0f;
    return out;
}

// Sum of the squared samples, so it grows with the square of the volume and with the length of the
// sound.
double energy(const std::vector<float>& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return sum;
}

} // namespace

// Recorded from a null sink of the test's own: the short "ok" of the welcome screens and the
// "hello" are heard to their end, not only what was played before the player let them go. (The
// sink's monitor wakes with the stream and misses its first few milliseconds: the start is not
// what is measured here.)
TEST(SoundPlayer, SoundFilesAreHeardWhole)
{
    // A sink that goes to no loudspeaker; what is played into it can be recorded from its monitor.
    quib::test::NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    SoundPlayer player({}, sink.output());
    QTemporaryDir tmp;
    for (const char* name : {"ok", "hello"}) {
        SCOPED_TRACE(name);
        // The variable must point at the source tree, otherwise no samples are found and the test
        // stops below.
        const QString path = qEnvironmentVariable("QUIB_SOURCE_DIR") + "/app/assets/sfx/" + name + ".wav";
        const std::vector<float> played = waveSamples(path);
        ASSERT_FALSE(played.empty());
        const QString raw = tmp.filePath(QString(name) + ".raw");
        QProcess parec;
        parec.start("parec", {"-d", sink.name() + ".monitor", "--rate=22050", "--channels=1",  // the files' own
                              "--format=s16le", "--latency-msec=10", raw});
        ASSERT_TRUE(parec.waitForStarted());
        // Recording once the monitor's silence comes in (a fixed wait missed the start on a busy
        // machine).
        ASSERT_TRUE(quib::test::waitUntil([&] { return QFileInfo(raw).size() >= 22050 * 2 / 10; }, 10000));
        ASSERT_EQ(playFile(player, path, 0.9f), true);
        ASSERT_TRUE(quib::test::waitUntil([&] { return player.playing().empty(); }, 10000));
        // Keeps recording for another 300 ms, so that the tail still in the audio buffers reaches
        // the file before the recorder is stopped.
        quib::test::waitUntil([] { return false; }, 300);
        parec.terminate();
        ASSERT_TRUE(parec.waitForFinished());
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pcm = file.readAll();
        std::vector<float> heard(size_t(pcm.size() / 2));
        for (size_t i = 0; i < heard.size(); ++i)
            heard[i] = float(reinterpret_cast<const qint16*>(pcm.constData())[i]) / 32768.0f;

        // Volume 0.9 scales the energy by 0.81, so a complete recording comes out near 1. The
        // lower limit leaves room for the missed start, and the upper one catches a sound heard
        // twice.
        const double heardShare = energy(heard) / (energy(played) * 0.9 * 0.9);
        EXPECT_GT(heardShare, 0.3);
        EXPECT_LT(heardShare, 1.1);
        // Silence and very faint samples don't count towards the length.
        const auto loud = [](float s) { return std::abs(s) > 0.02f; };
        // Milliseconds from the first loud sample to the last. base() points one past the last, so
        // 2205 samples give 100 ms. With no loud sample first is the end and last the beginning,
        // which gives 0.
        const auto span = [&](const std::vector<float>& v) {
            const auto first = std::find_if(v.begin(), v.end(), loud);
            const auto last = std::find_if(v.rbegin(), v.rend(), loud).base();
            return first < last ? double(std::distance(first, last)) * 1000 / 22050 : 0.0;
        };
        EXPECT_GT(span(heard), span(played) - 25);  // all but the first milliseconds, to the end
        // Longer than the file by 10 ms or more would mean a gap or a repeat.
        EXPECT_LT(span(heard), span(played) + 10);
    }
}

TEST(SoundPlayer, TheFreedesktopThemeHasEveryNamedSound)
{
    // The default player looks in the system's sound folders, so the theme's package must be
    // installed.
    SoundPlayer player;
    for (const char* name : {"Pop", "Glass", "Funk", "Submarine", "Tink"})
        EXPECT_TRUE(player.soundFile(name)) << name << " (package sound-theme-freedesktop)";
    player.playSound("Glass");
    ASSERT_EQ(player.namedPlaying().size(), 1);
    EXPECT_TRUE(player.namedPlaying()[0].path().endsWith("/complete.oga"));
    // Decoded and played to the end, then let go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.namedPlaying().isEmpty(); }, 15000));
}

namespace {

// Skips hidden dialogs, so one already closed is not taken for the next.
QFileDialog* visibleChooser()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Null when none appears within ten seconds.
QFileDialog* openChooser()
{
    (void)QTest::qWaitFor([] { return visibleChooser() != nullptr; }, 10000);
    return visibleChooser();
}

} // namespace

TEST(FolderPicker, AnswersTheChosenFolderOrNothingWhenCancelled)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("Fotos"));
    FolderPicker picker;
    for (bool confirm : {true, false}) {
        // Kept apart from the folder, since an empty folder is also the answer to cancelling.
        bool answered = false;
        std::optional<QString> folder;
        picker.pick([&](std::optional<QString> chosen) { answered = true, folder = chosen; });
        EXPECT_EQ(visibleChooser(), nullptr) << "opens in a later turn of the loop";
        QFileDialog* dialog = openChooser();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
        // Looks for the label among the dialog's child buttons, so it needs Qt's own dialog: a
        // native one has no such children.
        bool labelled = false;
        for (auto* button : dialog->findChildren<QPushButton*>())
            labelled |= button->isVisible() && button->text() == "Dar acceso a Quib";
        EXPECT_TRUE(labelled);

        dialog->setDirectory(tmp.filePath("Fotos"));
        QDialog* asDialog = dialog;  // what the buttons call
        confirm ? asDialog->accept() : asDialog->reject();
        // The answer may come after the dialog has closed, so it is waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
        if (confirm)
            EXPECT_EQ(folder, QDir(tmp.filePath("Fotos")).absolutePath());
        else
            EXPECT_EQ(folder, std::nullopt);
    }
}

TEST(TrayMenu, ItemsInOrderAndEachPickSendsItsIdOrQuits)
{
    QStringList picks;
    int quits = 0;
    TrayMenu tray([&](const QString& id) { picks << id; }, [&] { ++quits; });
    const QList<QAction*> actions = tray.menu().actions();
    ASSERT_EQ(actions.size(), 7);
    const QStringList titles{"Despertar a Quib",         "Callar a Quib",     QString::fromUtf8("Ajustes\u2026"),
                             "Encender / apagar a Quib", "Dejar de escuchar", "",
                             "Salir de Velmora Quib"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(actions[i]->text(), titles[i]) << i;
        // The separator counts as an action, which is why quitting is at index 6.
        EXPECT_EQ(actions[i]->isSeparator(), i == 5) << i;
    }
    EXPECT_EQ(actions[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(tray.icon().contextMenu(), &tray.menu());
    EXPECT_FALSE(tray.icon().icon().isNull());

    // Index 5 is the separator: triggering it must send nothing, so these six triggers give five
    // picks.
    for (int i : {2, 0, 1, 3, 4, 5})
        actions[i]->trigger();
    // Changes the text and the id of the same action; the pointers taken above stay in use.
    tray.setListening(false);
    EXPECT_EQ(actions[4]->text(), "Volver a escuchar");
    actions[4]->trigger();
    EXPECT_EQ(picks, (QStringList{"settings", "wake", "stop", "power", "listenOff", "listenOn"}));
    EXPECT_EQ(quits, 0);
    actions[6]->trigger();
    EXPECT_EQ(quits, 1);
    // Quitting has its own callback and adds no pick to the six.
    EXPECT_EQ(picks.size(), 6);
}

// The tray's icon is Quib drawn by the character painter at the size and scale the tray asks
// for: white body, orange rim, dark eyes, all of it (feet too), never stretched or cut.
TEST(TrayMenu, DrawsQuibWholeAtTheSizeAndScaleTheTrayAsksFor)
{
    TrayMenu tray([](const QString&) {}, [] {});
    const QIcon icon = tray.icon().icon();
    struct Case {
        QSize sizePt;
        double scale;
    };
    // 22 at scale 1 gives 22 pixels, while 22 at scale 2 and 44 at scale 1 both give 44. The last
    // two differ in the ratio the pixmap carries.
    for (const Case& k : {Case{{22, 22}, 1}, Case{{22, 22}, 2}, Case{{44, 44}, 1}}) {
        SCOPED_TRACE(std::to_string(k.sizePt.width()) + "@" + std::to_string(k.scale));
        const QPixmap pixmap = icon.pixmap(k.sizePt, k.scale);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const int px = qRound(k.sizePt.width() * k.scale);
        ASSERT_EQ(image.size(), QSize(px, px)); // drawn at the tray's pixels, not scaled up
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), k.scale);
        int white = 0, orange = 0, dark = 0, lowest = -1;
        for (int y = 0; y < px; ++y)
            for (int x = 0; x < px; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Rows are visited from top to bottom, so this ends as the last row with something
                // drawn in it.
                if (c.alpha() > 40)
                    lowest = y;
                // Soft edge pixels are left out of the colour counts, as blending would blur their
                // colour.
                if (c.alpha() < 200)
                    continue;
                white += c.lightness() > 235;
                orange += c.red() > 180 && c.green() > 50 && c.green() < 160 && c.blue() < 100;
                dark += c.lightness() < 60;
            }
        // The limits grow with the picture: at 22 pixels more than 60 white ones, at 44 more than
        // 242.
        EXPECT_GT(white, px * px / 8); // the body
        EXPECT_GT(orange, px / 2);     // its rim and the eyes' rims
        EXPECT_GT(dark, 0);            // the pupils
        // The feet reach down into the last fifth, and end before the edge.
        EXPECT_GE(lowest, px * 4 / 5);
        // At 22 pixels the lowest drawn row must be from 17 to 20, at 44 from 35 to 42.
        EXPECT_LT(lowest, px - 1);
    }
    // A wide slot: Quib keeps its proportions, centred, nothing stretched.
    const QImage wide = icon.pixmap(QSize(44, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
    // Start values beyond both sides, so the first drawn pixel sets left as well as right.
    int left = 44, right = -1;
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); ++x)
            if (wide.pixelColor(x, y).alpha() > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_LE(right - left + 1, 30); // 22 high: about 27 wide, not 44
    // Columns run from 0 to 43, so their middle is 21.5.
    EXPECT_NEAR((left + right) / 2.0, 21.5, 1.5);
}

TEST(InstallLayout, FindsTheLibrariesBesideTheProgramOrInTheInstalledTree)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("usr/bin");
    QDir(root.path()).mkpath("usr/lib/velmora-quib");
    // The installed tree: the program in usr/bin, its libraries in a folder of their own under
    // usr/lib.
    const InstallLayout installed(root.filePath("usr/bin"));
    EXPECT_EQ(installed.libraryFolder(), root.filePath("usr/lib/velmora-quib"));
    EXPECT_EQ(installed.libraryPath("libvosk.so"), root.filePath("usr/lib/velmora-quib/libvosk.so"));
    EXPECT_EQ(installed.iconThemeFolder(), root.filePath("usr/share/icons/hicolor"));
    // No icon file has been put in the theme folder, so the icon is null.
    EXPECT_TRUE(installed.appIcon().isNull());

    // The library beside the program is what tells the two layouts apart.
    QFile app(root.filePath("usr/bin/libApp.so"));  // a build tree keeps everything together
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    app.close();
    // The same object now answers differently, so the folder is looked up on each call and not
    // fixed at construction.
    EXPECT_EQ(installed.libraryFolder(), root.filePath("usr/bin"));
}
