/*
 * Shows an empty window, under the title the startup benchmark polls for.
 */
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt"));
    window.resize(600, 760);
    window.show();
    return app.exec();
}
