/*
 * Creates, inspects and removes Quib's custom shortcuts in GNOME by running the gsettings tool.
 * state() reads the list of custom shortcut paths, gathers who holds which key combination and
 * sorts Quib's keys into created and clashing. create() builds on that state and writes only the
 * keys that are neither, then reads the state again; remove() takes Quib's paths back out. Nothing
 * is cached between calls, so the desktop's settings remain the single source of truth.
 */
#include "app/services/gnome_shortcuts.h"

#include "app/services/gnome_desktop.h"

#include <QCoroProcess>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace quib {

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// Built from kSchema, so it must stay below it: constants in one file are initialized in order.
const QString kCustomSchema = kSchema + QStringLiteral(".custom-keybinding");
const QString kListKey = QStringLiteral("custom-keybindings");
const QString kPathBase = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
// Applies separately to the start and to the run of each tool call.
constexpr int kToolLimitMs = 5000;

// The settings whose keys may hold a key combination of GNOME's own.
const QStringList kBindingSchemas{
    QStringLiteral("org.gnome.desktop.wm.keybindings"), QStringLiteral("org.gnome.shell.keybindings"),
    QStringLiteral("org.gnome.mutter.keybindings"), QStringLiteral("org.gnome.mutter.wayland.keybindings"), kSchema};

QString pathOf(const QString& id)
{
    // The closing slash belongs to the path. Entries in GNOME's list are compared with this text
    // exactly, so leaving it out would make Quib's own shortcuts look like someone else's.
    return kPathBase + id + QLatin1Char('/');
}

QString relocated(const QString& path)
{
    // The "schema:path" form gsettings needs for a schema that exists once per shortcut.
    return kCustomSchema + QLatin1Char(':') + path;
}

// Runs gsettings; its trimmed output, or nothing when it failed or took too long.
QCoro::Task<std::optional<QString>> gsettings(QStringList arguments)
{
    // Arguments go to the tool as a list with no shell between, so values need only the settings'
    // own quoting.
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!co_await qCoro(process).waitForStarted(kToolLimitMs))
        co_return std::nullopt;
    if (!co_await qCoro(process).waitForFinished(kToolLimitMs)) {
        process.kill();
        // Reaps the killed tool with a short limit, before the QProcess is destroyed.
        process.waitForFinished(1000);
        co_return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::nullopt;
    // A successful "set" or "reset" prints nothing and gives an empty string, so callers must test
    // whether there is a value, not whether there is text.
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The tool's verbs, as plain functions: a braced list inside a co_await trips the compiler.
QCoro::Task<std::optional<QString>> readKey(const QString& schema, const QString& key)
{
    // The argument list is built before the call and gsettings takes it by value, so these
    // references are not needed once the function returns.
    return gsettings(QStringList{QStringLiteral("get"), schema, key});
}

QCoro::Task<std::optional<QString>> writeKey(const QString& schema, const QString& key, const QString& value)
{
    return gsettings(QStringList{QStringLiteral("set"), schema, key, value});
}

QCoro::Task<std::optional<QString>> listKeys(const QString& schema)
{
    return gsettings(QStringList{QStringLiteral("list-recursively"), schema});
}

QCoro::Task<std::optional<QString>> resetKeys(const QString& schema)
{
    return gsettings(QStringList{QStringLiteral("reset-recursively"), schema});
}

// A string in the settings' own text form: 'it\'s'.
QString variantString(const QString& text)
{
    QString escaped = text;
    // Backslashes come first; the other way round, the ones added before quotes would be doubled
    // as well.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString variantList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << variantString(item);
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The strings in a value's text form: "['a', \"it's\"]", "@as []", "'x'".
QStringList variantStrings(const QString& text)
{
    // Two alternatives, one per quote style, and each steps over escaped characters so that \'
    // does not end the string. Text outside quotes is ignored, which is why "@as []" gives an
    // empty list.
    static const QRegularExpression item(QStringLiteral(R"re('((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression escape(QStringLiteral(R"(\\(.))"));
    QStringList out;
    for (const QRegularExpressionMatch& m : item.globalMatch(text)) {
        // Group 1 is null when the double-quoted alternative matched.
        QString value = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
        // Drops the backslash and keeps the character after it: it\'s becomes it's.
        out << value.replace(escape, QStringLiteral("\\1"));
    }
    return out;
}

// One combination something else holds: its normalized form and the name to tell the user.
struct Holder {
    QString binding;
    QString name;
};

// Every combination that GNOME's own shortcuts hold, and the custom ones that are not Quib's.
QCoro::Task<std::optional<std::pair<QList<Holder>, QStringList>>> readHolders(QStringList customPaths)
{
    QList<Holder> holders;
    QStringList ours;
    QStringList ourPaths;
    for (const GnomeShortcuts::Key& key : GnomeShortcuts::keys())
        ourPaths << pathOf(key.id);
    for (const QString& path : customPaths) {
        const auto binding = co_await readKey(relocated(path), QStringLiteral("binding"));
        // One unreadable shortcut voids the whole result, as a clash could otherwise go unnoticed.
        if (!binding)
            co_return std::nullopt;
        // Quib's own entries are left out of the holders, so that a key it already created does
        // not clash with itself.
        if (ourPaths.contains(path)) {
            ours << path;
            continue;
        }
        const auto name = co_await readKey(relocated(path), QStringLiteral("name"));
        // Without a readable name the settings path stands in for it.
        const QStringList names = name ? variantStrings(*name) : QStringList{};
        for (const QString& b : variantStrings(*binding))
            holders.push_back({GnomeShortcuts::normalizedBinding(b), names.value(0, path)});
    }
    for (const QString& schema : kBindingSchemas) {
        // A schema this GNOME does not have holds nothing.
        const auto listing = co_await listKeys(schema);
        if (!listing)
            continue;
        for (const QString& line : listing->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Each line reads "schema key value". The value may contain spaces, as in ['<Super>a',
            // '<Super>b'], so everything from the third part on is joined again. The list of
            // custom shortcuts is skipped because its strings are paths, not key combinations.
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() < 3 || parts[1] == kListKey)
                continue;
            for (const QString& b : variantStrings(parts.mid(2).join(QLatin1Char(' '))))
                holders.push_back({GnomeShortcuts::normalizedBinding(b), parts[1]});
        }
    }
    std::pair<QList<Holder>, QStringList> found{holders, ours};
    co_return found;
}

} // namespace

const QList<GnomeShortcuts::Key>& GnomeShortcuts::keys()
{
    // The ids form the settings paths, by which state() and remove() recognize earlier shortcuts.
    // After a change of id, an existing entry would count as someone else's and clash with the new
    // one.
    static const QList<Key> kKeys{{QStringLiteral("velmora-quib-wake"), QStringLiteral("Despertar a Quib"),
                                   QStringLiteral("<Super><Shift>o"), QStringLiteral("--wake")},
                                  {QStringLiteral("velmora-quib-toggle"), QStringLiteral("Encender o apagar a Quib"),
                                   QStringLiteral("<Super><Alt>o"), QStringLiteral("--toggle")}};
    return kKeys;
}

GnomeShortcuts::GnomeShortcuts(QString program) : program_(std::move(program)) {}

QCoro::Task<bool> GnomeShortcuts::available() const
{
    // Elsewhere GNOME's settings may be installed and yet nothing reads them.
    if (!isGnomeDesktop())
        co_return false;
    // Reading the list doubles as a probe: it fails when the tool or the schema is absent.
    co_return (co_await readKey(kSchema, kListKey)).has_value();
}

// Gives nothing when the settings cannot be read, which callers must tell apart from a state with
// no shortcuts.
QCoro::Task<std::optional<GnomeShortcuts::State>> GnomeShortcuts::state() const
{
    const auto list = co_await readKey(kSchema, kListKey);
    if (!list)
        co_return std::nullopt;
    const auto holders = co_await readHolders(variantStrings(*list));
    if (!holders)
        co_return std::nullopt;
    State state;
    for (const Key& key : keys()) {
        // Created is decided by the path alone, so a shortcut whose combination the user has
        // changed still counts.
        if (holders->second.contains(pathOf(key.id))) {
            state.created << key.id;
            continue;
        }
        const QString wanted = normalizedBinding(key.binding);
        // Only the first holder is reported. Custom shortcuts were gathered first, so they are
        // named ahead of GNOME's own.
        for (const Holder& holder : holders->first)
            if (holder.binding == wanted) {
                state.clashes.push_back({key.id, holder.name});
                break;
            }
    }
    co_return state;
}

QCoro::Task<std::optional<GnomeShortcuts::State>> GnomeShortcuts::create() const
{
    const auto before = co_await state();
    const auto list = co_await readKey(kSchema, kListKey);
    if (!before || !list)
        co_return std::nullopt;
    QStringList paths = variantStrings(*list);
    for (const Key& key : keys()) {
        // A clash skips only that key; the other one can still be created.
        const bool clashes = std::any_of(before->clashes.begin(), before->clashes.end(),
                                         [&](const auto& clash) { return clash.first == key.id; });
        if (before->created.contains(key.id) || clashes)
            continue;
        const QString schema = relocated(pathOf(key.id));
        const std::vector<std::pair<QString, QString>> fields{{QStringLiteral("name"), key.name},
                                                              {QStringLiteral("command"), commandFor(key)},
                                                              {QStringLiteral("binding"), key.binding}};
        // The fields are written before the path joins the list, so a listed shortcut is already
        // complete. A failed write returns before the list is touched.
        for (const auto& [field, value] : fields)
            if (!co_await writeKey(schema, field, variantString(value)))
                co_return std::nullopt;
        paths << pathOf(key.id);
    }
    if (!co_await writeKey(kSchema, kListKey, variantList(paths)))
        co_return std::nullopt;
    co_return co_await state();
}

QCoro::Task<bool> GnomeShortcuts::remove() const
{
    const auto list = co_await readKey(kSchema, kListKey);
    if (!list)
        co_return false;
    QStringList paths = variantStrings(*list);
    bool ok = true;
    for (const Key& key : keys()) {
        // Zero removed means this key was not in the list, so there is nothing to reset.
        if (!paths.removeAll(pathOf(key.id)))
            continue;
        // The reset stands before "&& ok" so that it runs even after an earlier one failed. The
        // list below is written on the same principle, and the failure still shows in the result.
        ok = co_await resetKeys(relocated(pathOf(key.id))) && ok;
    }
    co_return (co_await writeKey(kSchema, kListKey, variantList(paths))).has_value() && ok;
}

// Gives different spellings of one combination the same text so they can be compared:
// "<Super><Shift>o" and "<Shift><Mod4>O" both become "shift+super:o".
QString GnomeShortcuts::normalizedBinding(const QString& accelerator)
{
    static const QRegularExpression modifier(QStringLiteral("<([^>]*)>"));
    static const QHash<QString, QString> kSynonyms{{QStringLiteral("primary"), QStringLiteral("ctrl")},
                                                   {QStringLiteral("control"), QStringLiteral("ctrl")},
                                                   {QStringLiteral("mod4"), QStringLiteral("super")},
                                                   {QStringLiteral("mod1"), QStringLiteral("alt")}};
    QStringList modifiers;
    for (const QRegularExpressionMatch& m : modifier.globalMatch(accelerator)) {
        const QString name = m.captured(1).toLower();
        modifiers << kSynonyms.value(name, name);
    }
    const QString key = QString(accelerator).remove(modifier).trimmed().toLower();
    // An unassigned shortcut gives an empty string, which cannot equal a wanted combination
    // because those all have a key.
    if (key.isEmpty() || key == QLatin1String("disabled"))
        return {};
    modifiers.sort();
    // Needed after the synonyms: "<Primary><Control>a" would otherwise give "ctrl+ctrl:a".
    modifiers.removeDuplicates();
    return modifiers.join(QLatin1Char('+')) + QLatin1Char(':') + key;
}

QString GnomeShortcuts::commandFor(const Key& key) const
{
    // Paths made only of these characters are used as they are; an empty one does not match and
    // gets quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_/.+-]+$"));
    QString program = program_;
    // Shell quoting, unlike variantString: "/opt/My App/quib" becomes '/opt/My App/quib', and an
    // inner quote closes the string, adds an escaped quote and opens it again. create() then
    // applies the settings' quoting on top.
    if (!plain.match(program).hasMatch())
        program = QLatin1Char('\'') + program.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return program + QLatin1Char(' ') + key.argument;
}

} // namespace quib
