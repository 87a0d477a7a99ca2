// The system's sound inputs and the level meter, on PulseAudio devices each test adds and takes
// away itself.
#include "host/speech/audio_inputs.h"
#include "host/speech/input_level_meter.h"
#include "tests/host/speech/speech_fixtures.h"
#include "tests/host/voice/null_sink.h"

#include <QMediaDevices>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace quib;
using namespace quib::host;
using quib::test::NullSink;
using quib::test::Playback;
using quib::test::waitUntil;

namespace {

// A PulseAudio source of silence of this test's own; unloaded on destruction or on demand.
class NullSource {
public:
    NullSource()
    {
        // The process id keeps the name apart from that of another test process on the same
        // PulseAudio server. Two sources alive at once in one process would share the name.
        name_ = QStringLiteral("quib_test_source_%1").arg(getpid());
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                              QStringLiteral("source_name=") + name_});
        // pactl prints the index of the module it loaded, and unload() needs that index. If pactl
        // is absent, fails or takes over ten seconds, module_ stays empty, which ok() reports as
        // failure.
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            module_ = QString::fromLatin1(pactl.readAllStandardOutput()).trimmed();
    }
    ~NullSource() { unload(); }
    bool ok() const { return !module_.isEmpty(); }
    QByteArray id() const { return name_.toUtf8(); }
    void unload()
    {
        if (!module_.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
        // Forgetting the index makes a second call do nothing, so the destructor is harmless after
        // a test has unloaded the source itself.
        module_.clear();
    }

private:
    QString name_;
    QString module_;
};

bool listed(const QList<QAudioDevice>& devices, const QByteArray& id)
{
    return std::any_of(devices.begin(), devices.end(), [&](const QAudioDevice& d) { return d.id() == id; });
}

// A loud 440 Hz tone, `seconds` long, 22050 Hz mono 16-bit.
QByteArray tone(double seconds)
{
    QByteArray pcm;
    for (int i = 0; i < int(22050 * seconds); ++i) {
        // The peak is about 20000 / 32768 = 0.61 of full scale, well above the 0.3 the meter test
        // waits for.
        const auto sample = qint16(20000 * std::sin(2 * M_PI * 440 * i / 22050.0));
        pcm.append(reinterpret_cast<const char*>(&sample), 2);
    }
    return pcm;
}

} // namespace

TEST(AudioInputs, FollowsADeviceThatComesAndGoesAndFallsBackToTheDefault)
{
    AudioInputs inputs;
    QList<QAudioDevice> told;
    int changes = 0;
    inputs.setOnChanged([&](const QList<QAudioDevice>& devices) {
        told = devices;
        ++changes;
    });
    NullSource source;
    ASSERT_TRUE(source.ok()) << "no PulseAudio (./quib test starts one)";
    // `told` is filled by the callback alone, so this wait proves that the change was announced,
    // not merely that the device can be listed.
    ASSERT_TRUE(waitUntil([&] { return listed(told, source.id()); }, 10000));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(listed(AudioInputs::list(), source.id()));
    EXPECT_EQ(AudioInputs::resolve(source.id()).id(), source.id());
    EXPECT_EQ(AudioInputs::resolve({}), QMediaDevices::defaultAudioInput());

    source.unload();
    ASSERT_TRUE(waitUntil([&] { return !listed(told, source.id()); }, 10000));
    EXPECT_EQ(changes, 2);
    // The id is now that of a device that has gone: resolving it must give the default input, as
    // an empty or unknown id does.
    EXPECT_NE(AudioInputs::resolve(source.id()).id(), source.id());
    EXPECT_EQ(AudioInputs::resolve(source.id()), QMediaDevices::defaultAudioInput());
    EXPECT_EQ(AudioInputs::resolve("no-such-device"), QMediaDevices::defaultAudioInput());
}

TEST(InputLevelMeter, MovesWithTheSoundOfTheChosenDeviceOnly)
{
    NullSink sink;
    ASSERT_TRUE(sink.ok()) << sink.why();
    NullSource quiet;
    ASSERT_TRUE(quiet.ok());
    // pactl returning does not mean that Qt lists the source yet, and resolve() would give the
    // default input until it does.
    ASSERT_TRUE(waitUntil([&] { return listed(AudioInputs::list(), quiet.id()); }, 10000));

    InputLevelMeter meter;
    double loudest = 0;
    int levels = 0;
    meter.setOnLevel([&](double level) {
        loudest = std::max(loudest, level);
        ++levels;
    });
    Playback playing(sink.output(), tone(6));
    ASSERT_TRUE(meter.start(sink.monitor()));
    EXPECT_TRUE(waitUntil([&] { return loudest > 0.3; }, 5000)) << loudest;

    // Another device, while the tone goes on in the first: the meter hears that one.
    ASSERT_TRUE(meter.start(AudioInputs::resolve(quiet.id())));
    // Reset after the switch, so that peaks of the tone are not held against the silent source.
    loudest = 0;
    levels = 0;
    // Without a minimum of readings, `loudest` would still be 0 and the next check would pass on a
    // meter that reports nothing.
    ASSERT_TRUE(waitUntil([&] { return levels >= 10; }, 5000));
    EXPECT_LT(loudest, 0.01);

    meter.stop();
    levels = 0;
    // The condition is never true, so this waits out the full 300 ms, giving a late level time to
    // show up.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(levels, 0);
    EXPECT_FALSE(meter.start(QAudioDevice()));
}

TEST(InputLevelMeter, ThePeakOfSixteenBitSamples)
{
    const auto pcm = [](std::initializer_list<qint16> samples) {
        QByteArray bytes;
        for (qint16 s : samples)
            bytes.append(reinterpret_cast<const char*>(&s), 2);
        return bytes;
    };
    EXPECT_EQ(InputLevelMeter::peakOf(pcm({0, 0, 0})), 0.0);
    // The loudest sample counts by its magnitude, negative or not: 16384 / 32768 = 0.5.
    EXPECT_NEAR(InputLevelMeter::peakOf(pcm({100, -16384, 200})), 0.5, 0.001);
    EXPECT_EQ(InputLevelMeter::peakOf(pcm({-32768})), 1.0);      // clamped
    EXPECT_EQ(InputLevelMeter::peakOf(QByteArray(1, 'x')), 0.0); // half a sample
}
