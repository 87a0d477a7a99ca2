#include "app/services/native.h"
#include "app/services/settings.h"
#include "app/services/tts/tts.h"
#include "tests/app/tts/fake_speech_engine.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_host.h"
#include "tests/fakes/memory_preferences.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace quib;
using channel::map;
using channel::Value;
using quib::test::FakeHost;
using quib::test::FakeSpeechEngine;
using quib::test::MemoryPreferences;
using quib::test::runTask;

namespace {

// An invalid locale leaves the key out altogether, which is a different case from a locale of the
// wrong type.
QVariantMap voice(const QString& name, const QVariant& locale)
{
    QVariantMap m{{"name", name}};
    if (locale.isValid())
        m.insert("locale", locale);
    return m;
}

QVariantList voiceList(std::initializer_list<std::pair<const char*, const char*>> voices)
{
    QVariantList out;
    for (const auto& [name, locale] : voices)
        out << voice(QString::fromUtf8(name), QString::fromUtf8(locale));
    return out;
}

// The order of the members matters: settings refers to store, and tts is built on settings and
// clock, so tts must be destroyed before them. The destructor body detaches Native while host is
// still alive, since members go only after it.
class TtsTest : public ::testing::Test {
protected:
    TtsTest()
    {
        settings.load();
        // Forgets anything recorded while loading, so that a test can expect an empty list of
        // writes.
        store.writes.clear();
        auto e = std::make_unique<FakeSpeechEngine>();
        // The raw pointer is taken before the move, as e is empty afterwards. Tts owns the engine,
        // so the pointer is good only as long as tts lives.
        engine = e.get();
        tts = std::make_unique<Tts>(settings, std::move(e), clock);
        Native::attach(host.appEnd());
        Native::init();
    }
    ~TtsTest() override { Native::detach(); }

    quib::test::FakeClock clock;
    MemoryPreferences store;
    Settings settings{store};
    FakeHost host;
    FakeSpeechEngine* engine;
    std::unique_ptr<Tts> tts;
};

// Runs init() and sets `done` when it has finished.
QCoro::Task<> initThenMark(Tts& tts, bool& done)
{
    // Both parameters are references and are used again after the suspension, so the caller's
    // objects must outlive the wait.
    co_await tts.init();
    done = true;
}

} // namespace

TEST_F(TtsTest, ListsSpanishAndEnglishVoicesWithDashedTagsSortedByCodeUnits)
{
    QVariantList list = voiceList({{"Zoe", "en_US"}, {"Ángel", "es_ES"}, {"Amélie", "fr_FR"}, {"Paulina", "es-MX"},
                                   {"Anna", "ES_es"}, {"Daniel", "en_GB"}});
    // Entries that are no map, have no locale or have a locale that is no string are skipped one
    // by one, without spoiling the rest of the list.
    list << voice("Sin locale", QVariant()) << QVariant(42) << voice("Número", 7);
    engine->voiceList = list;
    // The language prefix is matched with its case, so Anna's "ES_es" is dropped along with the
    // French voice. Underscores become dashes, and Ángel comes last because Á has a higher code
    // unit than Z.
    const std::vector<Voice> expected{{"Daniel", "en-GB"}, {"Paulina", "es-MX"}, {"Zoe", "en-US"}, {"Ángel", "es-ES"}};
    EXPECT_EQ(runTask(tts->voices()), expected);

    // An answer that is not a list gives no voices instead of an error, even when it is a single
    // well-formed voice map.
    for (const QVariant& notAList : {QVariant(), QVariant("es_ES"), QVariant(voice("Mónica", "es_ES"))}) {
        engine->voiceList = notAList;
        EXPECT_TRUE(runTask(tts->voices()).empty()) << notAList.typeName();
    }
}

TEST_F(TtsTest, PicksADefaultSpanishVoiceInMemoryOnly)
{
    // An empty chosen name means that the settings must stay as they were. Where a voice is chosen
    // its locale is taken over too: with only "Spanish (Latin America)" installed, the locale
    // moves from es-ES to es-419.
    const struct {
        const char* name;
        QVariantList installed;
        QString chosen, locale;
    } cases[] = {
        {"preference order beats sorted order", voiceList({{"Paulina", "es_MX"}, {"Mónica", "es_ES"}}), "Mónica", "es-ES"},
        {"names are matched as substrings", voiceList({{"Diego", "es_AR"}, {"Spanish+Marisol (enhanced)", "es_ES"}}),
         "Spanish+Marisol (enhanced)", "es-ES"},
        {"an English Monica is not taken", voiceList({{"Monica", "en_US"}, {"Jorge", "es_ES"}, {"Juan", "es_MX"}}), "Jorge", "es-ES"},
        // espeak-ng's names: the Latin-American voice sorts first, the default locale wins.
        {"the default locale before the first Spanish name",
         voiceList({{"Spanish (Latin America)", "es_419"}, {"Spanish (Spain)", "es_ES"}}), "Spanish (Spain)", "es-ES"},
        {"another Spanish voice when the locale has none", voiceList({{"Spanish (Latin America)", "es_419"}}),
         "Spanish (Latin America)", "es-419"},
        {"no Spanish voice changes nothing", voiceList({{"Monica", "en_US"}}), "", "es-ES"},
        {"no voices at all", {}, "", "es-ES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are reset for each case: a name left from the case before would count as a
        // choice already made, and its locale would change which voice is preferred.
        settings.voiceName.clear();
        settings.voiceLocale = "es-ES";
        engine->voiceList = c.installed;
        runTask(tts->_pickDefaultVoice());
        EXPECT_EQ(settings.voiceName, c.chosen);
        EXPECT_EQ(settings.voiceLocale, c.locale);
    }
    // The default is worked out anew rather than saved, so it never looks like a choice the user
    // made.
    EXPECT_TRUE(store.writes.isEmpty());

    // A choice already made stands, and the plug-in is not even asked.
    settings.voiceName = "Jorge";
    engine->calls.clear();
    runTask(tts->_pickDefaultVoice());
    EXPECT_EQ(settings.voiceName, "Jorge");
    EXPECT_TRUE(engine->calls.isEmpty());
}

TEST_F(TtsTest, InitConfiguresThePlugInOnce)
{
    engine->voiceList = voiceList({{"Mónica", "es_ES"}});
    settings.speechRate = 0.6;
    settings.speechPitch = 1.2;
    EXPECT_FALSE(tts->ready());
    runTask(tts->init());
    EXPECT_TRUE(tts->ready());
    // The voices are listed before the voice is set because the default is picked from that list.
    // The language goes out before the voice, and rate and pitch follow.
    EXPECT_EQ(engine->calls, QStringList({"await:1", "voices", "language:es-ES", "voice:Mónica|es-ES", "rate:0.6", "pitch:1.2"}));
    runTask(tts->init());
    // Still the six calls from above: a second init finds the work done and does not touch the
    // plug-in.
    EXPECT_EQ(engine->calls.size(), 6);

    // With no voice to be had, the voice is not set at all.
    settings.voiceName.clear();
    engine->voiceList = QVariantList{};
    engine->calls.clear();
    runTask(tts->apply());
    EXPECT_TRUE(engine->callsOf("voice").isEmpty());
    EXPECT_EQ(engine->callsOf("language"), QStringList({"language:es-ES"}));
}

TEST_F(TtsTest, SpeaksWithTheHostVoiceAndItsSettings)
{
    host.answer("speakQuib", true);
    settings.voiceName = "Mónica";
    settings.voiceLocale = "es-MX";
    settings.speechRate = 0.45;
    settings.voiceCents = 800;
    runTask(tts->speak("  Hola, ¿qué tal?  "));
    ASSERT_TRUE(host.last("speakQuib"));
    // The text arrives untrimmed, with its outer spaces, and the cents arrive as a double.
    EXPECT_EQ(host.last("speakQuib")->arguments, Value(map({{"text", "  Hola, ¿qué tal?  "},
                                                             {"voice", "Mónica"},
                                                             {"locale", "es-MX"},
                                                             {"rate", 0.45},
                                                             {"cents", 800.0}})));
    EXPECT_TRUE(engine->callsOf("speak").isEmpty());
    // Nothing here called init, so speak must have seen to the set-up itself.
    EXPECT_TRUE(tts->ready());
}

TEST_F(TtsTest, TheVoiceNameIsSentEvenWhenNoneIsChosen)
{
    host.answer("speakQuib", true);
    runTask(tts->speak("Hola"));
    ASSERT_TRUE(host.last("speakQuib"));
    // The key is present with an empty string, neither left out nor null.
    EXPECT_EQ(host.last("speakQuib")->arguments.toMap()->at("voice"), Value(""));
}

TEST_F(TtsTest, BlankTextOrSpeakingSwitchedOffSaysNothing)
{
    host.answer("speakQuib", true);
    runTask(tts->speak("  \n\t "));
    settings.speak = false;
    runTask(tts->speak("Hola"));
    EXPECT_TRUE(host.calls.empty());
    // An empty log also shows that the plug-in is not even set up when there is nothing to say.
    EXPECT_TRUE(engine->calls.isEmpty());
}

TEST_F(TtsTest, FallsBackToThePlugInUnlessTheHostSaysTrue)
{
    // The script of a case replaces the one before it, so the last case has to erase the entry to
    // leave the method unknown to the host.
    const struct {
        const char* name;
        std::function<void(FakeHost&)> script;
    } cases[] = {
        {"host voice failed", [](FakeHost& h) { h.answer("speakQuib", false); }},
        {"null answer", [](FakeHost& h) { h.answer("speakQuib", Value()); }},
        {"error reply", [](FakeHost& h) { h.fail("speakQuib"); }},
        {"no such method", [](FakeHost& h) { h.scripts.erase("speakQuib"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script(host);
        engine->calls.clear();
        engine->holdSpeech = true;
        bool finished = false;
        // The state is passed as parameters instead of captured: the lambda object dies at the end
        // of this statement while its coroutine is still suspended, and captures would die with
        // it. Parameters live in the coroutine's own frame.
        auto run = [](Tts& t, bool& done) -> QCoro::Task<> {
            co_await t.speak(" ¡Hola! ");
            done = true;
        }(*tts, finished);
        quib::test::drainEvents();
        // The same text goes to the plug-in, and speak waits until it has been spoken.
        EXPECT_EQ(engine->callsOf("speak"), QStringList({"speak: ¡Hola! "}));
        EXPECT_FALSE(finished);
        // Releases the held speech; only now may speak return, after the plug-in has logged
        // "spoken".
        emit engine->gate.opened();
        quib::test::drainEvents();
        EXPECT_TRUE(finished);
        EXPECT_EQ(engine->calls.last(), "spoken");
    }
}

// A speech service that has just started takes seconds to list its voices: the Spanish default
// is still chosen.
TEST_F(TtsTest, ASlowVoiceListStillGivesTheDefaultVoice)
{
    engine->voiceList = voiceList({{"Spanish (Latin America)", "es_419"}, {"Spanish (Spain)", "es_ES"}});
    engine->holdOpen = true;
    bool ready = false;
    auto starting = initThenMark(*tts, ready);
    // Six seconds are still within the listing's limit, so init keeps waiting instead of going on
    // without a voice.
    clock.advance(Millis(6000));
    EXPECT_FALSE(ready);
    emit engine->opening.opened();
    quib::test::drainEvents();
    EXPECT_TRUE(ready);
    EXPECT_EQ(engine->callsOf("voice"), QStringList{"voice:Spanish (Spain)|es-ES"});
}

TEST_F(TtsTest, NoWaitOnAVoiceIsEndless)
{
    // A plug-in that never lists its voices: init goes on after the listing's limit.
    engine->holdOpen = true;
    bool ready = false;
    auto starting = initThenMark(*tts, ready);
    // The limits in this test are checked in pairs, one millisecond short and then exactly on
    // time, so that a wait that ends too early fails as well as one that ends too late.
    clock.advance(Tts::kListLimit - Millis(1));
    EXPECT_FALSE(ready);
    clock.advance(Millis(1));
    EXPECT_TRUE(ready);
    EXPECT_TRUE(tts->ready());
    // While it is still silent nobody waits for it again.
    EXPECT_TRUE(runTask(tts->voices()).empty());
    // The count stays at the one request made by init: the call above came back empty at once and
    // did not ask the silent plug-in again.
    EXPECT_EQ(engine->callsOf("voices").size(), 1);

    // A host voice that never says it has finished: speaking ends at its limit, with no second
    // voice on top.
    const QString line = QString(100, 'a');
    // 55 ms for each character plus a fixed 3000 ms: 100 characters give 8500 ms.
    EXPECT_EQ(tts->speakingLimit(line), Millis(100 * 55 + 3000));
    host.ignore("speakQuib");
    bool spoken = false;
    // The text is taken by value, so the coroutine has its own copy across the wait.
    auto speaking = [](Tts& t, QString text, bool& done) -> QCoro::Task<> {
        co_await t.speak(text);
        done = true;
    }(*tts, line, spoken);
    clock.advance(Millis(100 * 55 + 3000 - 1));
    EXPECT_FALSE(spoken);
    clock.advance(Millis(1));
    EXPECT_TRUE(spoken);
    EXPECT_TRUE(engine->callsOf("speak").isEmpty());

    // Once the plug-in answers it is used again; a fallback that never reports the end of
    // speaking is waited for up to the opening limit plus the speaking limit.
    engine->holdOpen = false;
    // Lets the listing held since the start of the test finish, which makes the plug-in usable
    // again.
    emit engine->opening.opened();
    quib::test::drainEvents();
    host.answer("speakQuib", false);
    engine->holdSpeech = true;
    spoken = false;
    auto fallback = [](Tts& t, QString text, bool& done) -> QCoro::Task<> {
        co_await t.speak(text);
        done = true;
    }(*tts, "Hola", spoken);
    quib::test::drainEvents();
    EXPECT_EQ(engine->callsOf("speak"), QStringList{"speak:Hola"});
    // The terms add up to 8500 ms for the whole fallback, measured from a clock that stood still
    // while the host's refusal was delivered.
    clock.advance(Millis(3000 + 2500 + 3000 - 1));
    EXPECT_FALSE(spoken);
    clock.advance(Millis(1));
    EXPECT_TRUE(spoken);

    // A slower pace stretches the limit, up to twice.
    settings.speechRate = 0.25;
    // Only the part that depends on the length is doubled: 2 × 5500 + 3000 gives 14000 ms, not
    // 17000.
    EXPECT_EQ(tts->speakingLimit(line), Millis(2 * 100 * 55 + 3000));
}
