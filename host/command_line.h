#pragma once

#include <QString>
#include <QStringList>

namespace quib::host {

// What `velmora-quib` was asked to do. Everything but `start`, `help` and `version` is a request
// for the running instance (SingleInstance); `wake`, `toggle` and `settings` start Quib when
// none runs, `stop` and `quit` do not.
struct CommandLine {
    enum class Command { start, wake, stop, toggle, settings, listenOn, listenOff, quit, help, version };

    Command command = Command::start;
    // A Spanish sentence when the arguments are not understood; `command` is then `start` and
    // means nothing.
    QString error;

    // `arguments` without the program name; the toolkit's own options ("-platform xcb", ...)
    // are left for the toolkit.
    static CommandLine parse(const QStringList& arguments);

    // The word a later launch hands to the running instance for `command`.
    static QString requestFor(Command command);
    // The tray menu's id that the running instance acts on for a request; empty for requests
    // that are no menu item ("reopen", "quit").
    static QString menuIdFor(const QString& request);
    // Whether `command` starts Quib when none runs (the others need one that runs).
    static bool startsQuib(Command command);

    static QString helpText();
    static QString versionText();
};

} // namespace quib::host
