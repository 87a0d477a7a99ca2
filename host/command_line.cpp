/*
 * Turns launch arguments into a single command, and translates that command into the word sent to
 * a running instance and the tray item it stands for there. parse() drops the toolkit's options,
 * rewrites an option with a value into one fixed spelling and looks the result up in kOptions.
 * requestFor() and menuIdFor() read the same table, so a row ties together what the user types,
 * what is sent and what the receiver acts on. Nothing here keeps state between calls.
 */
#include "host/command_line.h"

namespace quib::host {

namespace {

using Command = CommandLine::Command;

// A null `request` makes requestFor() return an empty string, and a null `menuId` does the same in
// menuIdFor(); both functions test for null before using the pointer.
struct Option {
    const char* name;
    Command command;
    const char* request; // told to the running Quib
    const char* menuId;  // the tray menu's item it stands for there
};

// Names are compared whole, so an option with a value needs one row per accepted value, spelled
// with the single space that parse() puts in. A command may have several rows, as help does, but
// requestFor() answers from the first one that has a request.
const Option kOptions[] = {
    {"--wake", Command::wake, "wake", "wake"},
    {"--stop", Command::stop, "stop", "stop"},
    {"--toggle", Command::toggle, "toggle", "power"},
    {"--settings", Command::settings, "settings", "settings"},
    {"--listen on", Command::listenOn, "listen-on", "listenOn"},
    {"--listen off", Command::listenOff, "listen-off", "listenOff"},
    {"--quit", Command::quit, "quit", nullptr},
    {"--help", Command::help, nullptr, nullptr},
    {"-h", Command::help, nullptr, nullptr},
    {"--version", Command::version, nullptr, nullptr},
};

// Options that take a value, given as "--name value" or "--name=value".
const char* const kWithValue[] = {"--listen"};

// The toolkit's own options, which it takes out of the arguments itself; those in the first list
// take a value.
const char* const kToolkitWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                         "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                         "display", "geometry", "style", "stylesheet", "name", "title"};
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};

// 0 when `argument` is not a toolkit option, else how many arguments it takes up.
int toolkitOption(const QString& argument)
{
    QString name = argument;
    // The double dash is tested first: "--style" also starts with a single dash, and would
    // otherwise be left as "-style" and match nothing.
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return 0;
    // Only the part before "=" is compared, so "-style=fusion" is looked up as "style". `argument`
    // stays whole because the count below depends on whether the value is attached: 1 for
    // "-style=fusion", 2 for "-style fusion".
    if (name.contains(QLatin1Char('=')))
        name.truncate(name.indexOf(QLatin1Char('=')));
    for (const char* option : kToolkitWithValue)
        if (name == QLatin1String(option))
            return argument.contains(QLatin1Char('=')) ? 1 : 2;
    for (const char* option : kToolkitFlags)
        if (name == QLatin1String(option))
            return 1;
    return name.startsWith(QLatin1String("qmljsdebugger")) ? 1 : 0;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    bool chosen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (const int taken = toolkitOption(argument)) {
            // The loop's own ++i covers one argument, so only the rest is added here: "-platform
            // xcb" at index 0 moves i to 1, and the loop goes on at 2. With the value missing at
            // the end, i passes the size and the loop ends.
            i += taken - 1;
            continue;
        }
        QString word = argument;
        for (const char* name : kWithValue) {
            const QLatin1String option(name);
            // Both spellings become the table's one: "--listen off" and "--listen=off" give the
            // word "--listen off". A last "--listen" with nothing after it stays as it is, matches
            // no row and is reported as not understood.
            if (argument == option && i + 1 < arguments.size())
                word = argument + QLatin1Char(' ') + arguments[++i];
            else if (argument.startsWith(option + QLatin1Char('=')))
                word = option + QLatin1Char(' ') + argument.mid(option.size() + 1);
        }
        const Option* found = nullptr;
        for (const Option& option : kOptions)
            if (word == QLatin1String(option.name))
                found = &option;
        if (!found) {
            line.error = QStringLiteral("No entiendo «%1».").arg(word);
            break;
        }
        // Repeating a command is accepted, also under another name, as in "-h --help"; only two
        // different ones clash. `chosen` is needed because `command` begins as start, which would
        // otherwise clash with the first option.
        if (chosen && line.command != found->command) {
            line.error = QStringLiteral("Pide una sola cosa cada vez.");
            break;
        }
        line.command = found->command;
        chosen = true;
    }
    // An error discards a command accepted earlier: "--wake --foo" ends as start with an error, so
    // callers have to look at `error` before `command`.
    if (!line.error.isEmpty()) {
        line.command = Command::start;
        line.error += QStringLiteral(" Prueba «velmora-quib --help».");
    }
    return line;
}

QString CommandLine::requestFor(Command command)
{
    // start has no row in kOptions, as it is the absence of options, so its word is given here.
    if (command == Command::start)
        return QStringLiteral("reopen");
    for (const Option& option : kOptions)
        if (option.command == command && option.request)
            return QString::fromLatin1(option.request);
    return {};
}

QString CommandLine::menuIdFor(const QString& request)
{
    for (const Option& option : kOptions)
        if (option.request && option.menuId && request == QLatin1String(option.request))
            return QString::fromLatin1(option.menuId);
    return {};
}

// Also true for help and version, which are not in the list of exceptions.
bool CommandLine::startsQuib(Command command)
{
    return command != Command::quit && command != Command::stop && command != Command::listenOn &&
           command != Command::listenOff;
}

QString CommandLine::helpText()
{
    // This text is not built from kOptions, so a changed option has to be edited in both places.
    return QStringLiteral(
        "Uso: velmora-quib [OPCIÓN]\n"
        "Quib, tu ayudante de escritorio. Sin opciones, arranca Quib o muestra el que ya está en marcha.\n"
        "\n"
        "  --wake       despierta a Quib y lo pone a escucharte (lo arranca si no está en marcha)\n"
        "  --stop       hace callar a Quib: deja de pensar y de hablar\n"
        "  --toggle     enciende o apaga a Quib (lo arranca si no está en marcha)\n"
        "  --settings   abre los ajustes\n"
        "  --listen off deja de escucharte (Quib lo muestra con una oreja tachada)\n"
        "  --listen on  vuelve a escucharte\n"
        "  --quit       cierra Velmora Quib\n"
        "  --version    muestra la versión\n"
        "  -h, --help   muestra esta ayuda\n"
        "\n"
        "Asigna estas órdenes a las teclas que quieras en los atajos de teclado de tu escritorio.\n");
}

QString CommandLine::versionText()
{
    // The literals are joined at compile time, so QUIB_VERSION has to be a macro that expands to a
    // string literal.
    return QStringLiteral("Velmora Quib " QUIB_VERSION "\n");
}

} // namespace quib::host
