// The sound files of the app's sound folder: one per effect name, small, audible, and exactly
// what the generator makes; and Sfx finds and plays them.
#include "app/services/native.h"
#include "app/services/sfx.h"
#include "tests/fakes/fake_host.h"
#include "tests/support/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace quib;
using channel::map;
using channel::Value;

namespace {

// The loops below walk this list, so a new effect is checked only once its name stands here. Each
// name is also the file name without ".wav".
const QStringList kNames{"hello", "wake", "shock", "ding", "ok", "listen", "sleep", "giggle1", "giggle2", "giggle3"};

// A file that cannot be opened reads as empty, just like an empty one; parseWav then turns it away
// as shorter than a header.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<qint16> samples;
};

// A canonical 44-byte-header PCM WAV; nothing for anything else.
std::optional<Wav> parseWav(const QByteArray& b)
{
    // Neither reader checks its offset, so both may be called only once the buffer is known to
    // hold the header.
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    // The size test must come first: the || stops there for a short buffer, before u16 reads
    // beyond its end. Asking for "data" at offset 36 also rejects a file with another chunk before
    // its samples.
    if (b.size() < 44 || b.left(4) != "RIFF" || b.mid(8, 8) != "WAVEfmt " || u16(20) != 1 || b.mid(36, 4) != "data")
        return std::nullopt;
    // Both stored sizes must match the real one, so a cut file or one with chunks after the
    // samples fails. A file of 1000 bytes has to state 992 and 956.
    if (u32(4) != quint32(b.size() - 8) || u32(40) != quint32(b.size() - 44))
        return std::nullopt;
    Wav w{u16(22), int(u32(24)), u16(34), {}};
    w.samples.resize(size_t(b.size() - 44) / 2);
    std::memcpy(w.samples.data(), b.constData() + 44, w.samples.size() * 2);
    return w;
}

} // namespace

TEST(SoundFiles, EveryEffectHasAShortAudibleWav)
{
    for (const QString& name : kNames) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readAll(Sfx::folder() + "/" + name + ".wav");
        const auto wav = parseWav(bytes);
        // An assertion rather than an expectation, because the lines after it dereference the
        // result.
        ASSERT_TRUE(wav) << "missing or not a plain PCM WAV";
        EXPECT_EQ(wav->channels, 1);
        EXPECT_EQ(wav->rate, 22050);
        EXPECT_EQ(wav->bits, 16);
        // With one channel the sample count is the frame count: at 22050 a second, 1.2 seconds are
        // 26460 samples.
        const double seconds = double(wav->samples.size()) / wav->rate;
        EXPECT_GE(seconds, 0.05);
        EXPECT_LE(seconds, 1.2);
        int peak = 0;
        double energy = 0;
        for (qint16 s : wav->samples) {
            peak = std::max(peak, std::abs(int(s)));
            energy += double(s) * s;
        }
        EXPECT_GT(peak, 16000);   // clearly audible
        EXPECT_LT(peak, 32000);   // and never clipped
        // The root mean square guards against a file that is one loud click in silence, which the
        // peak alone would let through.
        EXPECT_GT(std::sqrt(energy / double(wav->samples.size())), 2000.0);
        EXPECT_LT(bytes.size(), 64 * 1024);
    }
}

TEST(SoundFiles, AreWhatTheGeneratorMakes)
{
    const QString generator = qEnvironmentVariable("QUIB_SFX_GEN");
    ASSERT_FALSE(generator.isEmpty());
    QTemporaryDir out;
    // The generator gets the output folder as its only argument, and execute blocks until it ends.
    // A program that cannot start or crashes gives a negative code, so it fails here too.
    ASSERT_EQ(QProcess::execute(generator, {out.path()}), 0);
    for (const QString& name : kNames)
        EXPECT_EQ(readAll(out.path() + "/" + name + ".wav"), readAll(Sfx::folder() + "/" + name + ".wav"))
            << name.toStdString() << ".wav is stale: build the target sfx_assets";
}

TEST(SoundFiles, TheHostSoundPlayerLoadsEachOne)
{
    for (const QString& name : kNames) {
        QSoundEffect effect;
        effect.setSource(QUrl::fromLocalFile(Sfx::folder() + "/" + name + ".wav"));
        QElapsedTimer t;
        t.start();
        // The status changes only while events are processed, hence the pumping. An Error status
        // ends the loop at once, and after five seconds the loop gives up; either way the check
        // below names the file.
        while (effect.status() == QSoundEffect::Loading || effect.status() == QSoundEffect::Null) {
            if (t.elapsed() > 5000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(effect.status(), QSoundEffect::Ready) << name.toStdString();
    }
}

TEST(SoundFiles, SfxPlaysTheFileForEveryName)
{
    test::FakeHost host;
    host.answer("playFile", true);
    Native::attach(host.appEnd());
    Native::init();
    for (const QString& name : kNames) {
        // Cleared for each name, so that the method list below holds this effect's calls alone. A
        // second entry would mean that a fallback sound was played although the host had answered
        // true.
        host.calls.clear();
        test::runTask(Sfx::play(name, 0.6));
        EXPECT_EQ(host.methods(), QStringList({"playFile"})) << name.toStdString();
        ASSERT_TRUE(host.last("playFile"));
        EXPECT_EQ(host.last("playFile")->arguments, Value(map({{"path", Sfx::folder() + "/" + name + ".wav"}, {"volume", 0.6}})));
    }
    // Native was attached to a host that lives only in this test, so it has to let go before that
    // host is destroyed.
    Native::detach();
}

// A sound started with a name that lives no longer than the call: when the host cannot play its
// file, the system sound for that name is played after the wait, not one for a freed string.
TEST(SoundFiles, SfxKeepsItsNameAcrossTheWaitForTheHost)
{
    test::FakeHost host;
    // A false answer means the file was not played, which sends Sfx on to playSound, where the
    // name is needed a second time.
    host.answer("playFile", false);
    host.answer("playSound", Value());
    Native::attach(host.appEnd());
    Native::init();
    // The temporary string is destroyed at the end of this statement while the coroutine is still
    // waiting for the host. A coroutine that kept only a reference would look up a dead name
    // afterwards.
    QCoro::Task<> play = Sfx::play(QString::fromUtf8(QByteArray("wa") + QByteArray("ke")));  // the name dies here
    const QString other(4, QLatin1Char('x'));  // may take the freed memory
    test::runTask(std::move(play));
    ASSERT_TRUE(host.last("playSound"));
    EXPECT_EQ(host.last("playSound")->arguments, Value(map({{"name", "Pop"}})));
    EXPECT_EQ(other, "xxxx");
    Native::detach();
}
