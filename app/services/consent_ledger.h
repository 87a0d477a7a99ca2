#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quib {

// The user's standing consent answers, "always" or "never", per application and verb, in the
// order they were given. An entry without a verb answers for every verb of its application:
// files written before answers were kept per verb hold only that kind, and they keep working.
class ConsentLedger {
public:
    static inline const QString kAlways = QStringLiteral("always");
    static inline const QString kNever = QStringLiteral("never");

    struct Entry {
        QString app;
        QString verb;   // empty: every verb
        QString decision;
        bool operator==(const Entry&) const = default;
    };

    // What is stored for `verb` in `app`: kNever when any entry that covers it refuses, else
    // kAlways when one allows, else empty (ask).
    QString decision(const QString& app, const QString& verb) const;
    // Stores `decision` for exactly `app` and `verb`, in place of an earlier one for the same
    // pair; a new pair follows the other entries of its application (new applications go last).
    void set(const QString& app, const QString& verb, const QString& decision);
    // Forgets the entry for exactly `app` and `verb`; nothing when there is none.
    void remove(const QString& app, const QString& verb);

    const std::vector<Entry>& entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }
    bool operator==(const ConsentLedger&) const = default;

    // JSON object text: an application maps to its answer for every verb ({"Gedit":"never"},
    // the older form) or to an object of answers per verb, where "*" stands for every verb
    // ({"Gedit":{"ver":"always","escribir":"never"}}).
    QString toJson() const;
    // Reads what toJson() writes, and the older form. Unreadable parts are skipped one by one:
    // an answer other than "always"/"never", a value of another type, and whatever follows a
    // point where the text stops being JSON; everything read before that point is kept.
    // Nothing when the text does not start as a JSON object.
    static std::optional<ConsentLedger> fromJson(const QString& text);

private:
    std::vector<Entry> entries_;
};

} // namespace quib
