/*
 * Checks how Settings loads, updates and resets its values, over an in-memory store that records
 * writes and over a real ini file. Loading reads the stored keys, falls back to a default where
 * one is unusable, and applies a one-time voice upgrade; update runs a lambda on the fields,
 * writes the keys in a fixed order and signals the change. The consent ledger is tested through
 * its stored JSON and directly. The closing tests cover what surrounds the file: a writer killed
 * midway, an abandoned lock and the access bits. The killed-writer test needs QUIB_SETTINGS_WRITER
 * to name the writer program.
 */
#include "app/platform/preferences.h"
#include "app/services/settings.h"
#include "tests/fakes/memory_preferences.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace quib;
using quib::test::MemoryPreferences;

namespace {

// The exact order in which update writes its keys. The failing-write test cuts this list at a key,
// so a new setting must be added at the position where it is written. voiceV is absent because
// load writes it, not update.
const QStringList kWriteOrder{
    "name",    "onboarded",    "modelId", "voiceName", "voiceLocale",       "speechRate", "speechPitch", "speak",
    "listen",  "holdToTalk",   "micId",   "micName",   "interruptBySpeech", "wander",     "voiceCents",  "anchorX",
    "anchorY", "idleSleepSec", "folders", "memory",    "memoryDates",       "consents",   "modelSpeeds",
    "useOwnServer", "serverAddress", "serverModel", "serverContextTokens", "serverFingerprint"};

// Shared by the empty store, the reset and the unreadable file, which must all end in the same
// state.
void expectDefaults(const Settings& s)
{
    EXPECT_EQ(s.name, "");
    EXPECT_FALSE(s.onboarded);
    EXPECT_EQ(s.modelId, "");
    EXPECT_EQ(s.voiceName, "");
    EXPECT_EQ(s.voiceLocale, "es-ES");
    EXPECT_DOUBLE_EQ(s.speechRate, 0.52);
    EXPECT_DOUBLE_EQ(s.speechPitch, 1.4);
    EXPECT_TRUE(s.speak);
    EXPECT_TRUE(s.listen);
    EXPECT_TRUE(s.wander);
    EXPECT_DOUBLE_EQ(s.voiceCents, 650);
    EXPECT_DOUBLE_EQ(s.anchorX, -1);
    EXPECT_DOUBLE_EQ(s.anchorY, -1);
    EXPECT_EQ(s.idleSleepSec, 120);
    EXPECT_TRUE(s.folders.isEmpty());
    EXPECT_TRUE(s.memory.isEmpty());
    EXPECT_TRUE(s.consents.isEmpty());
    EXPECT_TRUE(s.modelSpeeds.isEmpty());
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    // A failed stat gives 0, which never equals the 0600 the tests expect, so a missing file fails
    // the check. The mask strips the file type bits.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// An ini path in a temporary directory that is removed with this object. Calling open() again
// gives a new store over the same path, which is how the tests imitate a restart.
struct FileStore {
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/quib.ini"; }
    std::unique_ptr<Preferences> open() const { return makeSettingsPreferences(path()); }
};

} // namespace

TEST(Settings, EmptyStoreLoadsDefaultsAndStoresTheVoiceUpgrade)
{
    MemoryPreferences store;
    Settings s(store);
    s.load();
    expectDefaults(s);
    // Loading writes these three keys and no others; the remaining defaults stay out of the store
    // until the first update.
    EXPECT_EQ(store.writes, QStringList({"voiceV", "speechPitch", "speechRate"}));
    EXPECT_EQ(store.values.value("voiceV").toInt(), 2);
}

TEST(Settings, VoiceUpgradeRunsOnceOnly)
{
    for (const QVariant& version : {QVariant(), QVariant(1)}) {
        MemoryPreferences store;
        // An invalid QVariant stands for a store without a version, so the key must stay absent
        // instead of holding an invalid value.
        if (version.isValid())
            store.values["voiceV"] = version;
        store.values["speechRate"] = 0.7;
        store.values["speechPitch"] = 1.0;
        Settings s(store);
        s.load();
        EXPECT_DOUBLE_EQ(s.speechRate, 0.52);
        EXPECT_DOUBLE_EQ(s.speechPitch, 1.4);

        store.values["speechRate"] = 0.3;  // chosen later by the user
        // The first load stored version 2, so this one skips the upgrade and 0.3 is not put back
        // to 0.52.
        Settings again(store);
        again.load();
        EXPECT_DOUBLE_EQ(again.speechRate, 0.3);
    }
}

TEST(Settings, UpdateAppliesInMemoryThenWritesEveryKeyInOrderAndNotifies)
{
    MemoryPreferences store;
    Settings s(store);
    s.load();
    // Drops the voice keys written by load, so that only the update's own writes are compared.
    store.writes.clear();
    QSignalSpy changed(&s, &Settings::changed);

    EXPECT_TRUE(s.update([&] { s.name = "Lucía"; }));
    // Only the name changed, yet all 28 keys are written.
    EXPECT_EQ(store.writes, kWriteOrder);
    EXPECT_EQ(store.values["name"].toString(), "Lucía");
    EXPECT_EQ(store.values["idleSleepSec"].toInt(), 120);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(store.writes.contains("voiceV"));
}

TEST(Settings, AFailingWriteStopsAtThatKeyAndKeepsTheChangeInMemory)
{
    MemoryPreferences store;
    Settings s(store);
    s.load();
    store.writes.clear();
    store.failAt = "listen";
    EXPECT_FALSE(s.update([&] { s.wander = false; }));
    EXPECT_FALSE(s.wander);
    // "listen" is at index 8, so the eight keys from "name" to "speak" were written and the
    // failing one was not. "wander" comes later in the order: its new value is in memory but did
    // not reach the store.
    EXPECT_EQ(store.writes, kWriteOrder.mid(0, kWriteOrder.indexOf("listen")));
}

TEST(Settings, ResetAllErasesEverythingAndKeepsOnlyTheVoiceDefaults)
{
    MemoryPreferences store;
    Settings s(store);
    s.load();
    s.update([&] {
        s.onboarded = true;
        s.idleSleepSec = 30;
        s.folders = {"/home/ana/Documentos"};
        s.memory = {"le gusta el café"};
        s.consents.set("Firefox", "", "always");
    });
    // Put into the store directly, and not a key that update writes, to show that a reset clears
    // the whole store and not just the keys update knows.
    store.values["modelHostUrl"] = "http://127.0.0.1:9";
    QSignalSpy changed(&s, &Settings::changed);
    s.resetAll();
    expectDefaults(s);
    EXPECT_EQ(s.endpoints.modelHost, "https://huggingface.co");
    // The same three keys that loading an empty store leaves behind.
    EXPECT_EQ(QStringList(store.values.keys()), QStringList({"speechPitch", "speechRate", "voiceV"}));
    EXPECT_EQ(changed.count(), 1);
}

TEST(Settings, FileRoundTripKeepsTypesListsAndConsents)
{
    // The inner scope destroys the first Settings and its store, so everything checked afterwards
    // was read back from the file.
    FileStore file;
    {
        auto store = file.open();
        Settings s(*store);
        s.load();
        s.update([&] {
            s.name = "José Ñúñez";
            s.onboarded = true;
            s.anchorX = 812.5;
            s.anchorY = 640;
            // Zero differs from the default of 120, so a stored zero must not be taken for a
            // missing value.
            s.idleSleepSec = 0;
            s.folders = {"/home/jose/Música, vieja"};  // one item, with a comma
            // An empty list must come back empty, not as a list holding one empty string.
            s.memory = {};
            s.consents.set("Firefox", "", "always");
            s.consents.set("tu pantalla", "ver", "never");
            s.modelSpeeds = {{"lite", ModelSpeed{210.5, 12.25, 0.6}}};
            s.useOwnServer = true;
            s.ownServer = {"https://casa.lan:8443/v1", "qwen2.5-7b", 8192, "ab12"};
        });
    }
    auto store = file.open();
    Settings s(*store);
    s.load();
    EXPECT_EQ(s.name, "José Ñúñez");
    EXPECT_TRUE(s.onboarded);
    EXPECT_DOUBLE_EQ(s.anchorX, 812.5);
    EXPECT_EQ(s.idleSleepSec, 0);
    EXPECT_EQ(s.folders, QStringList({"/home/jose/Música, vieja"}));
    EXPECT_TRUE(s.memory.isEmpty());
    EXPECT_EQ(s.consents.decision("tu pantalla", "ver"), "never");
    EXPECT_EQ(s.consents.entries().size(), 2u);
    ASSERT_EQ(s.modelSpeeds.size(), 1);
    EXPECT_DOUBLE_EQ(s.modelSpeeds["lite"].promptTokensPerSec, 210.5);
    EXPECT_DOUBLE_EQ(s.modelSpeeds["lite"].tokensPerSec, 12.25);
    EXPECT_DOUBLE_EQ(s.modelSpeeds["lite"].wordsPerToken, 0.6);
    EXPECT_TRUE(s.useOwnServer);
    EXPECT_EQ(s.ownServer.address, "https://casa.lan:8443/v1");
    EXPECT_EQ(s.ownServer.model, "qwen2.5-7b");
    EXPECT_EQ(s.ownServer.contextTokens, 8192);
    EXPECT_EQ(s.ownServer.trustedFingerprint, "ab12");
}

TEST(Settings, BadStoredValuesFallBackPerKeyAndKeepTheGoodOnes)
{
    // The content is written to the file as a C string, so a case cannot contain a zero byte: the
    // text would end there.
    struct Case {
        const char* content;
        std::function<void(const Settings&)> check;
    };
    const std::vector<Case> cases{
        {"\x01\x02garbage\xff\xfe\n[[[\n=\n", [](const Settings& s) { expectDefaults(s); }},
        {"[General]\nname=Ana\nonboarded=quizá\nidleSleepSec=mucho\nspeechRate=rápido\nvoiceV=2\n",
         [](const Settings& s) {
             EXPECT_EQ(s.name, "Ana");
             EXPECT_FALSE(s.onboarded);
             EXPECT_EQ(s.idleSleepSec, 120);
             // voiceV=2 keeps the upgrade from running, so this 0.52 comes from the fallback for
             // unreadable text and not from the upgrade.
             EXPECT_DOUBLE_EQ(s.speechRate, 0.52);
         }},
        {"[General]\nname=Ana\nconsents=[1,2]\nvoiceV=2\n",
         [](const Settings& s) {
             EXPECT_EQ(s.name, "Ana");
             EXPECT_TRUE(s.consents.isEmpty());
         }},
        {"[General]\nconsents=\"{\\\"Firefox\\\":3}\"\nwander=false\nvoiceV=2\n",
         [](const Settings& s) {
             EXPECT_TRUE(s.consents.isEmpty());
             EXPECT_FALSE(s.wander);
         }},
        // One unreadable measurement is dropped alone.
        {"[General]\nmodelSpeeds=\"{\\\"lite\\\":{\\\"promptTokensPerSec\\\":90,\\\"tokensPerSec\\\":8,"
         "\\\"wordsPerToken\\\":0.5},\\\"max\\\":{\\\"tokensPerSec\\\":\\\"fast\\\"}}\"\nvoiceV=2\n",
         [](const Settings& s) {
             EXPECT_EQ(s.modelSpeeds.keys(), QStringList{"lite"});
             // 8 tokens per second at 0.5 words per token make 4 words per second.
             EXPECT_DOUBLE_EQ(s.modelSpeeds["lite"].wordsPerSec(), 4);
         }},
        {"[General]\nconsents=\"{\\\"Firefox\\\":\\\"never\\\"}\"\nanchorX=nan\nvoiceV=2\n",
         [](const Settings& s) {
             // A plain string stored for an application answers for every verb, so asking about
             // "escribir" finds it.
             EXPECT_EQ(s.consents.decision("Firefox", "escribir"), "never");
             // "nan" can be read as a floating value, so a successful conversion alone is not
             // enough to accept a number.
             EXPECT_DOUBLE_EQ(s.anchorX, -1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        FileStore file;
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        auto store = file.open();
        Settings s(*store);
        s.load();
        c.check(s);
        // And the file is usable again afterwards.
        EXPECT_TRUE(s.update([&] { s.name = "Bea"; }));
    }
}

TEST(Settings, ConsentsOldAndNewLoadAndOnlyWhatIsBrokenIsDropped)
{
    using Entry = ConsentLedger::Entry;
    struct Case {
        const char* stored;
        std::vector<Entry> entries;   // in stored order
        const char* saved;            // what the next save writes
    };
    // Entries keep their stored order, Gedit before Firefox, which a QJsonObject would lose by
    // sorting its keys. An answer for every verb has the empty verb in memory; it is saved as a
    // plain string when it stands alone and under "*" when the application has other verbs too.
    // For intact input the saved text equals the stored one.
    const Case cases[] = {
        // Written before answers were kept per verb: one answer per application, for every verb.
        {R"({"Gedit":"never","Firefox":"always"})",
         {{"Gedit", "", "never"}, {"Firefox", "", "always"}},
         R"({"Gedit":"never","Firefox":"always"})"},
        {R"({"Terminal":{"ver":"always","escribir":"never"},"Gedit":"never"})",
         {{"Terminal", "ver", "always"}, {"Terminal", "escribir", "never"}, {"Gedit", "", "never"}},
         R"({"Terminal":{"ver":"always","escribir":"never"},"Gedit":"never"})"},
        {R"({"Gedit":{"*":"never","ver":"always"},"Jardín ñ":{"tocar":"always"}})",
         {{"Gedit", "", "never"}, {"Gedit", "ver", "always"}, {"Jardín ñ", "tocar", "always"}},
         R"({"Gedit":{"*":"never","ver":"always"},"Jardín ñ":{"tocar":"always"}})"},
        // One bad entry costs that entry only: the "never" answers around it stay.
        {R"({"Firefox":3,"Gedit":"never","Notas":"quizá","":"never",)"
         R"("Terminal":{"ver":"always","tocar":[1,"never"],"":"never","escribir":"never"},"Calc":{"x":{"y":"never"}}})",
         {{"Gedit", "", "never"}, {"Terminal", "ver", "always"}, {"Terminal", "escribir", "never"}},
         R"({"Gedit":"never","Terminal":{"ver":"always","escribir":"never"}})"},
        // A text cut short keeps everything before the cut.
        {R"({"Gedit":"never","Terminal":{"ver":"never","escribir":"alw)",
         {{"Gedit", "", "never"}, {"Terminal", "ver", "never"}},
         R"({"Gedit":"never","Terminal":{"ver":"never"}})"},
        // Nothing readable.
        {"[1,2]", {}, "{}"},
        {"\"Gedit\"", {}, "{}"},
        {"{{{", {}, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        MemoryPreferences store;
        store.values["consents"] = QString::fromUtf8(c.stored);
        Settings s(store);
        s.load();
        EXPECT_EQ(s.consents.entries(), c.entries);
        // An update that changes nothing still writes every key, which brings out the saved form
        // of what was loaded.
        s.update([] {});
        EXPECT_EQ(store.values.value("consents").toString(), QString::fromUtf8(c.saved));
        Settings again(store);
        again.load();
        // Loading the rewritten text must give the same ledger, so dropping bad entries happens
        // once and the result is stable.
        EXPECT_EQ(again.consents, s.consents);
    }
}

TEST(Settings, ConsentsAnswerPerVerbAndAnyNeverWins)
{
    ConsentLedger ledger;
    ledger.set("Gedit", "ver", "always");
    ledger.set("Firefox", "escribir", "never");
    // A new verb goes behind the entries its application already has, so this lands before Firefox
    // although it was set later.
    ledger.set("Gedit", "tocar", "always");   // next to the other Gedit entry
    // Replacing an answer keeps its position, so this stays the first entry.
    ledger.set("Gedit", "ver", "never");      // in place of the earlier answer
    EXPECT_EQ(ledger.entries(), (std::vector<ConsentLedger::Entry>{
                                    {"Gedit", "ver", "never"}, {"Gedit", "tocar", "always"}, {"Firefox", "escribir", "never"}}));
    EXPECT_EQ(ledger.decision("Gedit", "ver"), "never");
    EXPECT_EQ(ledger.decision("Gedit", "tocar"), "always");
    // An empty string means that no answer is stored.
    EXPECT_EQ(ledger.decision("Gedit", "escribir"), "");
    EXPECT_EQ(ledger.decision("gedit", "tocar"), "");   // names are compared exactly

    ledger.set("Gedit", "", "never");   // for every verb, as older files say
    // The "always" stored for this verb is still there, but the general "never" overrides it.
    EXPECT_EQ(ledger.decision("Gedit", "tocar"), "never");
    // With an empty verb only the general answer is removed, not everything about the application,
    // so the "always" for "tocar" counts again.
    ledger.remove("Gedit", "");
    EXPECT_EQ(ledger.decision("Gedit", "tocar"), "always");
    ledger.remove("Gedit", "tocar");
    // Removing a verb that has no answer changes nothing. Left are the "never" of Gedit for "ver"
    // and that of Firefox for "escribir".
    ledger.remove("Gedit", "nada");
    EXPECT_EQ(ledger.entries().size(), 2u);
}

// Also shows that a writer killed while holding the file's lock does not stall the next one.
TEST(Settings, AWriterKilledMidUpdateNeverLeavesATornFile)
{
    const QByteArray writer = qgetenv("QUIB_SETTINGS_WRITER");
    ASSERT_FALSE(writer.isEmpty());
    FileStore file;
    // The fixed seed repeats the same delays on every run, though not the exact point at which the
    // writer is hit.
    QRandomGenerator random(42);
    // All rounds share one file, so each later writer starts from the file and any lock that a
    // killed one left behind.
    for (int round = 0; round < 12; ++round) {
        QProcess process;
        process.start(QString::fromLocal8Bit(writer), {file.path()});
        ASSERT_TRUE(process.waitForReadyRead(10000));  // its first update is on disk
        QThread::msleep(random.bounded(40));  // lets the writer reach a random point
        ::kill(pid_t(process.processId()), SIGKILL);
        // Waits until the killed process is gone, so that nobody else is writing when the file is
        // opened.
        process.waitForFinished();

        auto store = file.open();
        // Read straight from the store, since Settings would hide a lost key behind its default.
        ASSERT_TRUE(store->read("name").isValid());
        Settings s(*store);
        s.load();
        SCOPED_TRACE(round);
        // Only the prefix is fixed: the number after it tells how many updates the writer managed.
        EXPECT_TRUE(s.name.startsWith("Ana "));
        // The writer always stores three items. The third is a run of 0 to 199 letters that
        // changes the file's size between updates, so only the count and the item with a comma are
        // compared.
        ASSERT_EQ(s.memory.size(), 3);
        EXPECT_EQ(s.memory[1], "vive en Sevilla, España");
        EXPECT_EQ(s.consents.decision("Firefox", "ver"), "always");
    }
}

// A lock file whose owner never got recorded (its writer died creating it) is taken over at
// once instead of after QSettings' 30 s.
TEST(Settings, AnAbandonedLockIsTakenOver)
{
    FileStore file;
    const QString lockPath = file.path() + ".lock";
    {
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // Five seconds is far below the 30 s named above, so a takeover here cannot come from that
        // longer timeout.
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    }
    auto store = file.open();
    Settings s(*store);
    s.load();  // the file is opened when first read
    EXPECT_FALSE(QFile::exists(lockPath));
    EXPECT_TRUE(s.update([&] { s.name = "Bea"; }));
}

// What Quib remembers about the user, their name, folders and consents are theirs alone: the
// file is private from its first byte, and one an older version left open is narrowed.
TEST(Settings, TheFileIsReadableByItsOwnerOnly)
{
    // Under this mask a new file would usually be readable by others, so finding 0600 shows that
    // the store sets the bits itself. The mask belongs to the whole process and is put back at the
    // end.
    const mode_t savedMask = ::umask(022);
    FileStore file;
    {
        auto store = file.open();
        Settings s(*store);
        s.load();
        ASSERT_TRUE(s.update([&] { s.memory = {"su clave es 1234"}; }));
    }
    EXPECT_EQ(modeOf(file.path()), 0600u);

    ASSERT_EQ(::chmod(QFile::encodeName(file.path()).constData(), 0644), 0);
    {
        auto store = file.open();
        Settings s(*store);
        s.load();  // the file is opened when first read
        // Checked before the update below, so the narrowing comes from opening the file and does
        // not wait for a save.
        EXPECT_EQ(modeOf(file.path()), 0600u);
        EXPECT_EQ(s.memory, QStringList{"su clave es 1234"});
        ASSERT_TRUE(s.update([&] { s.name = "Ana"; }));
    }
    // Checked again after the save, because a file written anew could come back with wider bits
    // under this mask.
    EXPECT_EQ(modeOf(file.path()), 0600u);
    ::umask(savedMask);
}
