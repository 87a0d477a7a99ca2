#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace quib::test {

// The words that would tell a Linux user about a Mac: its name, its key symbols and its
// settings app. Each finding is returned as the text it was found in.
inline QStringList macWordsIn(const QStringList& texts)
{
    static const QRegularExpression kMac(QStringLiteral("\\bMacs?\\b|macOS|⌘|⌥|⇧|Ajustes del Sistema"));
    QStringList found;
    for (const QString& text : texts)
        if (kMac.match(text).hasMatch())
            found << text;
    return found;
}

} // namespace quib::test
