// One launch's side of the single-instance handshake, as the program does it: the winner
// listens and prints "first", then "got WORD" for each request, until "quit"; a loser hands its
// word over and prints "handed". Arguments: SOCKET WORD.
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using quib::host::SingleInstance;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const QString socketPath = QString::fromLocal8Bit(argv[1]);
    QString problem;
    switch (SingleInstance::claim(socketPath, QString::fromLocal8Bit(argv[2]), &problem)) {
    case SingleInstance::Claim::handedOver:
        std::puts("handed");
        return 0;
    case SingleInstance::Claim::refused:
        std::printf("refused %s\n", problem.toUtf8().constData());
        return 1;
    case SingleInstance::Claim::first:
        break;
    }
    QCoreApplication app(argc, argv);
    SingleInstance instance(socketPath);
    const bool listening = instance.listen([&app](const QString& request) {
        std::printf("got %s\n", request.toUtf8().constData());
        std::fflush(stdout);
        if (request == QLatin1String("quit"))
            app.quit();
    });
    std::puts(listening ? "first" : "not-listening");
    std::fflush(stdout);
    if (!listening)
        return 1;
    QTimer::singleShot(30000, &app, &QCoreApplication::quit); // never outlives a failed test
    return app.exec();
}
