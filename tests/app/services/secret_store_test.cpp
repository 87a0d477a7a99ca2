// The own server's key: in the desktop's secret service where one answers (these tests run on a
// private bus with GNOME Keyring unlocked on it), otherwise in a file only the user can read
// (run on a bus with no secret service).
#include "app/services/secrets/desktop_secret_store.h"
#include "app/services/secrets/key_file.h"
#include "log/log_file.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quib;
using namespace quib::test;

namespace {

const QString kKey = QStringLiteral("sk-quib-7f3a9c2e51");

// The file's access bits, as ls shows them in octal.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class StoreTest : public ::testing::Test {
protected:
    std::unique_ptr<SecretStore> store() { return makeDesktopSecretStore(clock, folder()); }
    QString folder() const { return root.filePath(QStringLiteral("config/VelmoraQuib")); }
    QString keyFile() const { return folder() + QStringLiteral("/server-key"); }

    // Every file under the test's folders and the log that holds `text`.
    QStringList filesHolding(const QString& text) const
    {
        QStringList out;
        QStringList files{LogFile::userPath()};
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        for (const QString& path : files) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
                out << path;
        }
        return out;
    }

    FakeClock clock;
    QTemporaryDir root;
};

// --- on a bus with GNOME Keyring ---------------------------------------------------------------

using KeyringStore = StoreTest;

TEST_F(KeyringStore, KeepsTheKeyInTheKeyringAndNowhereElse)
{
    auto first = store();
    EXPECT_TRUE(runTask(first->writeKey(QStringLiteral("sk-old"))));
    EXPECT_TRUE(runTask(first->writeKey(kKey))); // replaces, does not add
    EXPECT_FALSE(first->keptInFile());
    EXPECT_FALSE(QFile::exists(keyFile()));

    auto again = store(); // as at the next start
    EXPECT_EQ(runTask(again->readKey()), std::optional(kKey));
    EXPECT_FALSE(again->keptInFile());
    EXPECT_EQ(filesHolding(kKey), QStringList());

    runTask(again->eraseKey());
    EXPECT_EQ(runTask(store()->readKey()), std::nullopt);
}

TEST_F(KeyringStore, AKeyKeptInTheFileWhenNoServiceAnsweredMovesIntoTheKeyring)
{
    ASSERT_TRUE(KeyFile(keyFile()).write(kKey));
    auto s = store();
    EXPECT_EQ(runTask(s->readKey()), std::optional(kKey));
    EXPECT_FALSE(QFile::exists(keyFile()));
    EXPECT_FALSE(s->keptInFile());
    EXPECT_EQ(runTask(store()->readKey()), std::optional(kKey));
    runTask(s->eraseKey());
}

TEST_F(KeyringStore, AnEmptyKeyErasesTheStoredOne)
{
    auto s = store();
    ASSERT_TRUE(runTask(s->writeKey(kKey)));
    EXPECT_TRUE(runTask(s->writeKey(QStringLiteral("  "))));
    EXPECT_EQ(runTask(store()->readKey()), std::nullopt);
}

// --- on a bus whose keyring refuses every store ---------------------------------------------------

using RefusingKeyringStore = StoreTest;

TEST_F(RefusingKeyringStore, ANewKeyGoesToTheFileRatherThanLeavingTheOldOneInPlace)
{
    ASSERT_TRUE(KeyFile(keyFile()).write(QStringLiteral("sk-old")));
    auto s = store();
    EXPECT_EQ(runTask(s->readKey()), std::optional(QStringLiteral("sk-old")));
    EXPECT_TRUE(s->keptInFile());
    EXPECT_TRUE(runTask(s->writeKey(kKey)));
    EXPECT_TRUE(s->keptInFile());
    EXPECT_EQ(modeOf(keyFile()), 0600);
    EXPECT_EQ(runTask(store()->readKey()), std::optional(kKey));
}

// --- on a bus where no secret service answers -----------------------------------------------------

using FileStore = StoreTest;

TEST_F(FileStore, KeepsTheKeyInAFileOnlyTheUserCanRead)
{
    auto s = store();
    EXPECT_FALSE(s->keptInFile());
    EXPECT_TRUE(runTask(s->writeKey(QStringLiteral("sk-old"))));
    EXPECT_TRUE(runTask(s->writeKey(kKey)));
    EXPECT_TRUE(s->keptInFile());
    const QFileInfo file(keyFile());
    ASSERT_TRUE(file.exists());
    EXPECT_EQ(modeOf(keyFile()), 0600);
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_FALSE(QFile::exists(keyFile() + QStringLiteral(".new")));

    auto again = store();
    EXPECT_EQ(runTask(again->readKey()), std::optional(kKey));
    EXPECT_TRUE(again->keptInFile());
    // The file itself and nothing else.
    EXPECT_EQ(filesHolding(kKey), QStringList{keyFile()});

    runTask(again->eraseKey());
    EXPECT_FALSE(QFile::exists(keyFile()));
    EXPECT_FALSE(again->keptInFile());
    EXPECT_EQ(runTask(store()->readKey()), std::nullopt);
}

// The settings or the controller may go while the secret service is still being asked.
TEST_F(FileStore, AStoreGoneWhileItsCallsAreUnderWayLetsThemFinish)
{
    ASSERT_TRUE(KeyFile(keyFile()).write(kKey));
    auto s = store();
    QCoro::Task<std::optional<QString>> reading = s->readKey();  // both already waiting on a thread
    QCoro::Task<bool> writing = s->writeKey(QStringLiteral("sk-new"));
    s.reset();
    EXPECT_EQ(runTask(std::move(reading)), std::optional(kKey));
    EXPECT_TRUE(runTask(std::move(writing)));
    EXPECT_EQ(runTask(store()->readKey()), std::optional(QStringLiteral("sk-new")));
}

TEST_F(FileStore, AFileLeftOpenToOthersIsNarrowedWhenRead)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile file(keyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kKey.toUtf8() + "\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(runTask(store()->readKey()), std::optional(kKey));
    EXPECT_EQ(modeOf(keyFile()), 0600);
}

} // namespace
