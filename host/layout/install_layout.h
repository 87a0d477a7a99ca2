#pragma once

#include <QIcon>
#include <QString>

namespace quib::host {

// Where the program finds its parts. In a build tree they lie beside the program (bin/); once
// installed, the program is bin/velmora-quib with its libraries in lib/velmora-quib/ (libApp.so,
// the OCR module, libvosk.so) and Quib's icon in share/icons/hicolor/<size>/apps/.
class InstallLayout {
public:
    static constexpr const char* kIconName = "velmora-quib";

    // The layout around the running program.
    static InstallLayout ofProgram();
    explicit InstallLayout(QString programFolder);

    // The folder of libApp.so and the modules loaded at run time.
    QString libraryFolder() const;
    QString libraryPath(const QString& fileName) const { return libraryFolder() + QLatin1Char('/') + fileName; }
    // The hicolor icon theme folder the program's icons are in.
    QString iconThemeFolder() const;
    // Quib's face at every size rendered for the program; null when none is found.
    QIcon appIcon() const;

private:
    QString programFolder_;
};

} // namespace quib::host
