#pragma once

#include <QString>

namespace quib {

// "Abrir Quib al iniciar sesión": an XDG autostart entry (velmora-quib.desktop) in the user's
// autostart folder that starts the program at login. The entry is the state: there is no
// separate setting that could disagree with it.
class Autostart {
public:
    explicit Autostart(QString folder);

    QString entryPath() const;
    // An entry of ours is there and not hidden.
    bool enabled() const;
    // Writes an entry that starts `program` (an absolute path), or removes it. False when the
    // file cannot be written or removed; the state is then what enabled() says.
    bool setEnabled(bool on, const QString& program) const;

    // `program` as the Exec key of a desktop entry wants it: quoted when it holds characters
    // the key reserves, with "%" doubled and the key's own escapes.
    static QString execValue(const QString& program);

private:
    QString folder_;
};

} // namespace quib
