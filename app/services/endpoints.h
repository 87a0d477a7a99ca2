#pragma once

#include <QString>

namespace quib {

// Base addresses of the outside services. Stored in the preferences under keys of their own so
// mirrors and tests can point them elsewhere; the user's settings updates never write them.
struct Endpoints {
    QString productSite = QStringLiteral("https://velmoraquib.app");
    QString modelHost = QStringLiteral("https://huggingface.co");
    QString releaseHost = QStringLiteral("https://github.com");
    QString releaseApi = QStringLiteral("https://api.github.com");
    QString speechModelHost = QStringLiteral("https://alphacephei.com");
    QString videoSite = QStringLiteral("https://www.youtube.com");
    QString searchSite = QStringLiteral("https://www.google.com");
};

} // namespace quib
