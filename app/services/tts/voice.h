#pragma once

#include <QString>

namespace quib {

// One installed system voice as the settings offer it.
struct Voice {
    QString name;     // as the text-to-speech plug-in reports it
    QString locale;   // language tag with "-" ("es-ES", "en-US")

    friend bool operator==(const Voice&, const Voice&) = default;
};

} // namespace quib
