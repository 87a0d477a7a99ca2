/*
 * Derives every folder from the one the program sits in, afresh on each call, so that stored path
 * is the only state.
 */
#include "host/layout/install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quib::host {

InstallLayout InstallLayout::ofProgram()
{
    return InstallLayout(QCoreApplication::applicationDirPath());
}

InstallLayout::InstallLayout(QString programFolder) : programFolder_(std::move(programFolder)) {}

QString InstallLayout::libraryFolder() const
{
    // libApp.so decides the layout: without it beside a program in /usr/bin, the answer is
    // /usr/lib/velmora-quib, even if that folder does not exist.
    if (QFileInfo::exists(programFolder_ + QStringLiteral("/libApp.so")))
        return programFolder_;
    return QDir::cleanPath(programFolder_ + QStringLiteral("/../lib/velmora-quib"));
}

QString InstallLayout::iconThemeFolder() const
{
    return QDir::cleanPath(programFolder_ + QStringLiteral("/../share/icons/hicolor"));
}

QIcon InstallLayout::appIcon() const
{
    QIcon icon;
    const QString name = QString::fromLatin1(kIconName) + QStringLiteral(".png");
    const QDir theme(iconThemeFolder());
    // The pattern takes size folders such as 48x48 but not scalable; a missing theme folder lists
    // nothing, which leaves the icon null.
    for (const QString& size : theme.entryList({QStringLiteral("*x*")}, QDir::Dirs)) {
        const QString file = theme.filePath(size + QStringLiteral("/apps/") + name);
        if (QFileInfo::exists(file))
            icon.addFile(file);
    }
    return icon;
}

} // namespace quib::host
