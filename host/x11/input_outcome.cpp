#include "host/x11/input_outcome.h"

namespace quib {

QString inputFailureCode(InputFailure failure)
{
    switch (failure) {
    case InputFailure::NotAllowed:
        return QStringLiteral("NOT_ALLOWED");
    case InputFailure::NoPointer:
        return QStringLiteral("NO_POINTER");
    case InputFailure::NoKeyboard:
        return QStringLiteral("NO_KEYBOARD");
    case InputFailure::OutsideScreen:
        return QStringLiteral("OUTSIDE_SCREEN");
    case InputFailure::UnknownKey:
        return QStringLiteral("UNKNOWN_KEY");
    case InputFailure::NotDelivered:
        return QStringLiteral("NOT_DELIVERED");
    case InputFailure::NotAsked:
        return QStringLiteral("NOT_ASKED");
    case InputFailure::NoDevices:
        return QStringLiteral("NO_DEVICES");
    case InputFailure::Refused:
        return QStringLiteral("REFUSED");
    }
    return QStringLiteral("NOT_DELIVERED");
}

} // namespace quib
