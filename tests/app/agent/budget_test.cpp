#include "app/services/agent/turn_messages.h"
#include "app/services/errors.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace quib;
using namespace quib::test;

namespace {

// One token per four characters: enough to see what is given up and in which order.
QCoro::Task<int> quarterOfTheCharacters(std::vector<Message> messages)
{
    qsizetype chars = 0;
    for (const Message& m : messages)
        chars += m.content.size();
    co_return int(chars / 4);
}

QString text(QChar letter, int words)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << QString(4, letter);
    return out.join(' ');   // five characters a word, the last space aside
}

int fitted(TurnMessages& messages, int budget)
{
    runTask(messages.fit(budget, quarterOfTheCharacters));
    return runTask(quarterOfTheCharacters(messages.messages()));
}

} // namespace

TEST(TurnMessages, GivesUpOldExchangesThenEarlierScreenTextsThenTheNewestOne)
{
    const QString system = text('s', 200);
    const QString request = text('q', 40);
    TurnMessages m({"system", system},
                   {{"user", text('a', 100)}, {"assistant", text('b', 100)},
                    {"user", text('c', 100)}, {"assistant", text('d', 100)}},
                   {"user", request});
    m.addReply("{}");
    m.addResults({"PANTALLA: " + text('x', 500), "Anotado."});
    m.addReply("{}");
    m.addResults({"PANTALLA: " + text('y', 500)});
    const std::vector<Message> whole = m.messages();

    // Enough room: nothing changes.
    EXPECT_LE(fitted(m, 5000), 5000);
    EXPECT_EQ(m.messages().size(), whole.size());

    // The oldest exchange goes first, whole.
    EXPECT_LE(fitted(m, 2000), 2000);
    ASSERT_EQ(m.messages().size(), whole.size() - 2);
    EXPECT_EQ(m.messages()[1].content, whole[3].content);

    // Then the other one, then the first screen text is cut to its start; "Anotado." stays.
    EXPECT_LE(fitted(m, 1100), 1100);
    ASSERT_EQ(m.messages().size(), whole.size() - 4);
    EXPECT_EQ(m.messages()[0].content, system);
    EXPECT_EQ(m.messages()[1].content, request);
    QString earlier = m.messages()[3].content;
    EXPECT_LT(earlier.size(), 500);
    EXPECT_TRUE(earlier.contains(" […]\nAnotado.\nAhora responde")) << earlier.toStdString();
    EXPECT_EQ(m.messages()[5].content, whole[9].content);   // the newest screen text whole

    // Then it is left out, before the newest one is touched.
    EXPECT_LE(fitted(m, 1000), 1000);
    earlier = m.messages()[3].content;
    EXPECT_TRUE(earlier.startsWith("Resultado de tus acciones:\n[…]\nAnotado.\n")) << earlier.toStdString();
    EXPECT_EQ(m.messages()[5].content, whole[9].content);

    // Last, the newest screen text is cut to its start; then nothing is left to give up.
    EXPECT_LE(fitted(m, 450), 450);
    EXPECT_LT(m.messages()[5].content.size(), 500);
    EXPECT_TRUE(m.messages()[5].content.contains(" […]"));
    EXPECT_EQ(m.messages()[1].content, request);
    try {
        fitted(m, 300);
        ADD_FAILURE() << "fit should have failed";
    } catch (const QuibError& error) {
        EXPECT_TRUE(error.message().startsWith("La conversación no cabe en la memoria de la IA"));
    }
    EXPECT_EQ(m.messages()[0].content, system);
}
