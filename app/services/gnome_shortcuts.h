#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace quib {

// Quib's two key combinations as custom shortcuts in GNOME's own keyboard settings, for a GNOME
// session that lends no keys to applications. Read and written through the `gsettings` tool,
// never touching a shortcut that Quib did not create. Every call runs the tool without blocking;
// a tool that is missing, fails or takes longer than a few seconds gives nothing or false.
class GnomeShortcuts {
public:
    struct Key {
        QString id;       // the last part of its settings path: "velmora-quib-wake"
        QString name;     // as GNOME's keyboard settings list it
        QString binding;  // "<Super><Shift>o"
        QString argument; // what the program is run with: "--wake"
    };
    static const QList<Key>& keys();

    struct State {
        QStringList created; // ids of Quib's keys that are there
        // For each Quib key that something else holds already: that shortcut's name.
        QList<std::pair<QString, QString>> clashes; // (Quib key id, the other shortcut's name)
    };

    // `program`: the command the keys run, with their argument after it.
    explicit GnomeShortcuts(QString program);

    // Whether this is a GNOME session (XDG_CURRENT_DESKTOP) with GNOME's media-keys settings.
    QCoro::Task<bool> available() const;
    // Which of Quib's keys exist and which are taken by another shortcut.
    QCoro::Task<std::optional<State>> state() const;
    // Creates those of Quib's keys that nothing else holds; gives the state afterwards.
    QCoro::Task<std::optional<State>> create() const;
    // Removes Quib's keys (and nothing else); false when they could not all be removed.
    QCoro::Task<bool> remove() const;

    // "<Shift><Super>O" and "<Super><Shift>o" are the same combination.
    static QString normalizedBinding(const QString& accelerator);
    // The command line a key runs, quoted as GNOME reads it.
    QString commandFor(const Key& key) const;

private:
    QString program_;
};

} // namespace quib
