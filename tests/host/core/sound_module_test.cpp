#include "host/permissions.h"
#include "host/sound/sound_output.h"
#include "host/sound_module.h"
#include "host/speech/audio_input_source.h"
#include "host/speech/input_level.h"
#include "host/speech/speech_listener.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quib::host;

// A program installed without its sound module still runs: nothing is played or heard, and each
// caller is answered as when the sound server has nothing for it.
TEST(SoundModule, WithoutTheModuleEveryPartAnswersThatNothingIsThere)
{
    QTemporaryDir empty;
    const auto module = loadSoundModule(empty.filePath("libquib_sound.so"));
    ASSERT_NE(module, nullptr);

    auto output = module->makeSoundOutput();
    int opened = -1;
    output->playFile(empty.filePath("tone.wav"), 0.9f, [&](bool started) { opened = started; });
    EXPECT_EQ(opened, 0);
    output->playSound("Glass");
    EXPECT_TRUE(output->playingFiles().isEmpty());
    EXPECT_TRUE(output->namedPlaying().isEmpty());

    EXPECT_TRUE(module->makeAudioInputs()->inputs().isEmpty());
    EXPECT_FALSE(module->makeInputLevel()->start({}));

    auto speech = module->makeSpeechListener();
    EXPECT_EQ(speech->microphoneStatus(), Permissions::kDenied);
    EXPECT_EQ(speech->speechStatus(), Permissions::kDenied);
    std::vector<std::pair<QString, QString>> events;
    speech->setEventCallback([&](const QString& kind, const QString& text) { events.emplace_back(kind, text); });
    speech->start("es-ES", {});
    EXPECT_TRUE(events.empty()); // from the event loop, never inside start()
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::pair<QString, QString>>{{"error", SpeechListener::kUnavailable}}));
}
