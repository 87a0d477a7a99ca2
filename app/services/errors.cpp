#include "app/services/errors.h"

namespace quib {

QString textFormOf(const std::exception& error)
{
    if (const auto* quib = dynamic_cast<const QuibError*>(&error))
        return quib->textForm();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

} // namespace quib
