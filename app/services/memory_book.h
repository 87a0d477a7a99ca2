#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace quib {

class Settings;

// What Quib remembers about the user: the facts in the settings, oldest first, each with the
// day it was remembered. The one home of adding, matching and forgetting facts; every change
// goes through Settings::update, so it is stored at once.
namespace memory_book {

constexpr int kMaxFacts = 40;

// Appends `fact` dated `today` unless an equal fact is there; past kMaxFacts the oldest goes.
void remember(Settings& settings, const QString& fact, const QDate& today);

// Removes the first fact equal to `fact`; false when there is none.
bool remove(Settings& settings, const QString& fact);

// Removes every fact.
void forgetAll(Settings& settings);

// The fact that `query` names: every word of the query that carries meaning must be found in
// it (small differences of ending allowed, "hermana" ~ "hermanas", "vive" ~ "vivo"). Nothing
// when no fact matches or when two match equally well, so a vague request removes nothing.
std::optional<QString> bestMatch(const QStringList& facts, const QString& query);

// Whether `text` asks what Quib remembers about the user ("¿qué recuerdas de mí?").
bool isRecallQuestion(const QString& text);

// The spoken answer to that question, from the facts themselves.
QString recallAnswer(const QStringList& facts);

} // namespace memory_book
} // namespace quib
