/*
 * Keeps the standing consent answers in one flat list, looks up the answer for an action and
 * converts the list to and from JSON. In memory an empty verb covers a whole application, while in
 * the JSON text that is "*" or a plain string in place of an object. Reading goes through a SAX
 * handler that passes each answer to set() as soon as it is complete, so a pair that appears twice
 * in the text ends up with its last valid answer.
 */
#include "app/services/consent_ledger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace quib {

namespace {

using nlohmann::ordered_json;

const QString kEveryVerb = QStringLiteral("*");

bool isDecision(const QString& text)
{
    return text == ConsentLedger::kAlways || text == ConsentLedger::kNever;
}

// Reads the ledger event by event, so that a broken entry, or a text cut short, costs only
// what is broken: every entry complete before that point is kept.
class LenientReader : public nlohmann::json_sax<ordered_json> {
public:
    explicit LenientReader(ConsentLedger& ledger) : ledger_(ledger) {}
    bool startedAsObject = false;

    // A handler that returns false stops the parser. Scalars do so only at the top level, where
    // the text is not an object; deeper down they are skipped.
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override
    {
        const QString decision = QString::fromStdString(value);
        // The position decides what the string answers for: directly under an application's name
        // it covers all verbs, one level deeper only the verb of the last key. Anywhere else, such
        // as inside an array, it is ignored.
        if (inApps())
            add(app_, QString(), decision);
        else if (inVerbs())
            add(app_, verb_, decision);
        return !open_.empty();
    }

    bool start_object(std::size_t) override
    {
        if (open_.empty())
            startedAsObject = true;
        // Forgets the verb left over from the previous application.
        if (inApps())
            verb_.clear();
        open_.push_back(kObject);
        return startedAsObject;
    }
    bool key(string_t& name) override
    {
        if (inApps())
            app_ = QString::fromStdString(name);
        else if (inVerbs())
            verb_ = QString::fromStdString(name);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override
    {
        // Put on the stack so that nothing inside the array matches inApps() or inVerbs(). A
        // top-level array ends the parse, as startedAsObject is still false.
        open_.push_back(kArray);
        return startedAsObject;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;  // keep what was read so far
    }

private:
    static constexpr char kObject = 'o';
    static constexpr char kArray = 'a';

    // Inside the top object (its keys are applications), or inside an application's object
    // (its keys are verbs). Values anywhere else are skipped.
    bool inApps() const { return open_ == std::vector<char>{kObject}; }
    bool inVerbs() const { return open_ == std::vector<char>{kObject, kObject}; }
    bool scalar() const { return !open_.empty(); }
    bool close()
    {
        open_.pop_back();
        return true;
    }

    void add(const QString& app, QString verb, const QString& decision)
    {
        // {"A":{"*":"never"}} is stored just like {"A":"never"}, with an empty verb.
        if (verb == kEveryVerb)
            verb.clear();
        else if (verb.isEmpty() && inVerbs())
            return;  // an empty verb inside an application's object names nothing
        if (!app.isEmpty() && isDecision(decision))
            ledger_.set(app, verb, decision);
    }

    ConsentLedger& ledger_;
    std::vector<char> open_;
    QString app_;
    QString verb_;
};

} // namespace

QString ConsentLedger::decision(const QString& app, const QString& verb) const
{
    QString found;
    for (const Entry& entry : entries_) {
        if (entry.app != app || !(entry.verb.isEmpty() || entry.verb == verb))
            continue;
        // A refusal wins wherever it stands in the list, so it can return at once, while "always"
        // has to wait for the end of the loop. With "always" for all of A and "never" for its verb
        // v, v gives "never" and other verbs "always".
        if (entry.decision == kNever)
            return kNever;
        found = entry.decision;
    }
    return found;
}

void ConsentLedger::set(const QString& app, const QString& verb, const QString& decision)
{
    auto lastOfApp = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->app != app)
            continue;
        if (it->verb == verb) {
            it->decision = decision;
            return;
        }
        lastOfApp = it;
    }
    // Keeps an application's entries together: with entries of A, A, B, a new verb for A goes in
    // at index 2. end() means that the application has none yet.
    const auto at = lastOfApp == entries_.end() ? entries_.end() : lastOfApp + 1;
    entries_.insert(at, Entry{app, verb, decision});
}

void ConsentLedger::remove(const QString& app, const QString& verb)
{
    std::erase_if(entries_, [&](const Entry& e) { return e.app == app && e.verb == verb; });
}

QString ConsentLedger::toJson() const
{
    ordered_json object = ordered_json::object();
    for (const Entry& entry : entries_) {
        const std::string app = entry.app.toStdString();
        // The first entry of an application writes all of its answers, so its later ones are
        // passed over. ordered_json keeps the keys in the order they were added.
        if (object.contains(app))
            continue;
        std::vector<const Entry*> ofApp;
        for (const Entry& e : entries_)
            if (e.app == entry.app)
                ofApp.push_back(&e);
        // Only a lone answer for every verb fits the short form; next to other verbs it is written
        // as "*".
        if (ofApp.size() == 1 && entry.verb.isEmpty()) {
            object[app] = entry.decision.toStdString();
            continue;
        }
        ordered_json verbs = ordered_json::object();
        for (const Entry* e : ofApp)
            verbs[(e->verb.isEmpty() ? kEveryVerb : e->verb).toStdString()] = e->decision.toStdString();
        object[app] = std::move(verbs);
    }
    return QString::fromStdString(object.dump());
}

std::optional<ConsentLedger> ConsentLedger::fromJson(const QString& text)
{
    ConsentLedger ledger;
    LenientReader reader(ledger);
    const std::string utf8 = text.toStdString();
    // The final false turns strict mode off, so text after the closing brace is not looked at. The
    // result is not needed: a broken end still leaves the entries read before it, and "{" alone
    // gives an empty ledger.
    ordered_json::sax_parse(utf8, &reader, nlohmann::detail::input_format_t::json, false);
    if (!reader.startedAsObject)
        return std::nullopt;
    return ledger;
}

} // namespace quib
