/*
 * Checks how remembered facts are matched, dated, recalled and dropped. Two tests call the
 * memory_book functions directly on plain strings. The AgentTest ones go through `run` or
 * `agent.handle`, then compare what the model is told, what the user hears, the live settings and
 * the stored preferences. Steps inside those tests build on the facts left by the steps before, so
 * their order matters.
 */
#include "app/services/memory_book.h"
#include "tests/app/agent/agent_fixture.h"

using namespace quib;
using namespace quib::test;

namespace {

// The facts overlap on purpose: three share "le gusta el", two contain "té" and two "vive en". A
// new entry that shares words with a near miss below can change which queries are ambiguous.
const QStringList kFacts{"le gusta el té",
                         "le gusta el café con leche",
                         "vive en Madrid",
                         "su hermana Laura vive en Valencia",
                         "tiene un perro llamado Toby",
                         "le gusta el té verde"};

} // namespace

TEST(MemoryBook, ForgetsOnlyTheFactTheRequestNames)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"le gusta el té", "le gusta el té"},  // equal wins over the longer "té verde"
        {"Le gusta el TÉ.", "le gusta el té"}, // case, accents and stops do not matter
        {"el café", "le gusta el café con leche"},
        {"que me gusta el café", "le gusta el café con leche"},
        {"que vivo en Madrid", "vive en Madrid"}, // the user's own words: "vivo" ~ "vive"
        {"mi hermana", "su hermana Laura vive en Valencia"},
        {"Laura", "su hermana Laura vive en Valencia"},
        {"mi perro", "tiene un perro llamado Toby"},
        // Near misses: nothing is removed.
        {"vive en Sevilla", std::nullopt},             // the same verb, another city
        {"le gusta", std::nullopt},                    // three facts fit: which one?
        {"el té", std::nullopt},                       // "té" and "té verde" both fit
        {"su hermano vive en Valencia", std::nullopt}, // "hermano" is not "hermana"
        {"la gata", std::nullopt},
        {"que", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [query, expected] : cases) {
        SCOPED_TRACE(query.toStdString());
        // An empty optional equals only another empty one, so a near miss fails here whichever
        // fact is returned.
        EXPECT_EQ(memory_book::bestMatch(kFacts, query), expected);
    }
}

TEST(MemoryBook, KnowsWhenItIsAskedWhatItRemembers)
{
    for (const char* question :
         {"¿Qué recuerdas de mí?", "que sabes de mi", "Oye, ¿qué sabes tú sobre mí?", "¿qué tienes guardado de mí?"})
        EXPECT_TRUE(memory_book::isRecallQuestion(QString::fromUtf8(question))) << question;
    // These share words with the real recall questions: "¿qué recuerdas de ayer?" departs from the
    // first one only at its end.
    for (const char* other :
         {"¿qué recuerdas de ayer?", "recuerda que me gusta el té", "¿qué sabes hacer?", "olvida que vivo en Madrid"})
        EXPECT_FALSE(memory_book::isRecallQuestion(QString::fromUtf8(other))) << other;
}

TEST_F(AgentTest, ForgetRemovesTheBestMatchSaysWhichAndNothingElse)
{
    settings.update([&] { settings.memory = kFacts; });

    EXPECT_EQ(run("forget", "que vivo en Madrid").value, "Olvidado: «vive en Madrid».");
    EXPECT_EQ(controller.said.back(), "Olvidado: «vive en Madrid».");
    // Works on a copy, and removeAll drops whole equal strings, so Laura's fact stays although it
    // also contains "vive en".
    QStringList left = kFacts;
    left.removeAll("vive en Madrid");
    EXPECT_EQ(settings.memory, left);
    EXPECT_EQ(preferences.values.value("memory").toStringList(), left);

    // A vague request removes nothing, and the user hears so.
    EXPECT_EQ(run("forget", "le gusta").value, "No encontré un dato que se parezca a «le gusta»; no he borrado nada.");
    EXPECT_EQ(controller.said.back(), "No sé qué dato quieres que olvide, así que no he borrado nada.");
    EXPECT_EQ(settings.memory, left);
}

TEST_F(AgentTest, RememberedFactsCarryTheirDayUntilTheyAreForgotten)
{
    run("remember", "le gusta el té");
    // 172,800,000 ms, exactly two days: the date goes from 5 to 7 March.
    clock.advance(Millis(2LL * 24 * 3600 * 1000));
    run("remember", "vive en Madrid");
    run("remember", "le gusta el té"); // already there: keeps its first day
    EXPECT_EQ(settings.memoryDates.value("le gusta el té"), QDate(2026, 3, 5));
    EXPECT_EQ(settings.memoryDates.value("vive en Madrid"), QDate(2026, 3, 7));
    EXPECT_EQ(preferences.values.value("memoryDates").toString(),
              R"({"le gusta el té":"2026-03-05","vive en Madrid":"2026-03-07"})");

    // Ambiguous among kFacts, but here a single fact mentions "té", so it is a clear match.
    run("forget", "el té");
    EXPECT_EQ(preferences.values.value("memoryDates").toString(), R"({"vive en Madrid":"2026-03-07"})");
    // One fact is left at this point, so kMaxFacts new ones make one too many and the oldest has
    // to go.
    for (int i = 0; i < memory_book::kMaxFacts; ++i)
        run("remember", QString("dato %1").arg(i));
    EXPECT_FALSE(settings.memoryDates.contains("vive en Madrid")); // pushed out with its fact
    // The dates must shrink with the facts; a leftover date would make this count too high.
    EXPECT_EQ(settings.memoryDates.size(), memory_book::kMaxFacts);
}

TEST_F(AgentTest, WhatItRemembersIsAnsweredFromTheFactsWithoutTheModel)
{
    settings.update([&] { settings.memory = {"le gusta el té", "vive en Madrid"}; });
    drive(agent.handle("¿Qué recuerdas de mí?"), clock);
    EXPECT_EQ(controller.said, QStringList{"Recuerdo esto: le gusta el té; vive en Madrid."});
    // Stops the test if the answer is missing, since the next line indexes the second entry.
    ASSERT_EQ(agent.history.size(), 2u);
    EXPECT_EQ(agent.history[1].content, "Recuerdo esto: le gusta el té; vive en Madrid.");

    settings.update([&] { settings.memory.clear(); });
    drive(agent.handle("qué sabes de mí"), clock);
    EXPECT_EQ(controller.said.back(), "Todavía no recuerdo nada de ti. Dime «recuerda que…» y lo guardo.");
}
