// Rewrites the settings file at argv[1] in a loop until killed; used to prove that a writer
// killed mid-update never leaves a file that lost keys.
#include "app/platform/preferences.h"
#include "app/services/settings.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto store = quib::makeSettingsPreferences(QString::fromLocal8Bit(argv[1]));
    quib::Settings settings(*store);
    settings.load();
    for (int i = 0;; ++i) {
        settings.update([&] {
            settings.name = QStringLiteral("Ana %1").arg(i);
            settings.memory = {QStringLiteral("le gusta el té"), QStringLiteral("vive en Sevilla, España"),
                               QString(i % 200, QLatin1Char('x'))};
            settings.consents.set(QStringLiteral("Firefox"), QString(), QStringLiteral("always"));
        });
        if (i == 0) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
    }
}
