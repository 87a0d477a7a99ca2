/*
 * Turns an input act and a reason code into the Spanish sentence that reports the failure. The act
 * picks a set of wordings for the common reasons, then the codes are tried in turn, some of them
 * for one act alone, and the first match returns. A code that matches nothing still gets the act's
 * general sentence.
 */
#include "app/services/agent/input_failure_text.h"

namespace quib {

namespace {

// The pointers refer to string literals, which live as long as the program, so the struct can be
// returned by value.
struct Texts {
    const char* notAllowed;
    const char* noDevice; // the desktop gave no pointer (click) or keyboard (keys, typing)
    const char* notDelivered;
};

Texts textsOf(InputAct act)
{
    switch (act) {
    case InputAct::Click:
        return {"No pude hacer clic: falta el permiso de Accesibilidad.",
                "No pude hacer clic: el escritorio no me ha dado el control del ratón.",
                "No pude hacer clic: el escritorio no aceptó el clic."};
    case InputAct::Type:
        return {"Falta el permiso de Accesibilidad.",
                "No pude escribir: el escritorio no me ha dado el control del teclado.",
                "No pude escribir: el escritorio no aceptó las teclas."};
    case InputAct::Key:
        break;
    }
    // The texts for Key stand after the switch, so that every path through the function returns a
    // value.
    return {"No pude pulsar esa tecla (¿permiso de Accesibilidad?).",
            "No pude pulsar esa tecla: el escritorio no me ha dado el control del teclado.",
            "No pude pulsar esa tecla: el escritorio no la aceptó."};
}

} // namespace

QString inputFailureText(InputAct act, const QString& reason)
{
    const Texts texts = textsOf(act);
    if (reason == QLatin1String("NOT_ALLOWED"))
        return QString::fromUtf8(texts.notAllowed);
    // The code has to fit the act: a click that comes with NO_KEYBOARD matches nothing here or
    // below and ends in the general text.
    if (reason == QLatin1String(act == InputAct::Click ? "NO_POINTER" : "NO_KEYBOARD"))
        return QString::fromUtf8(texts.noDevice);
    if (act == InputAct::Click && reason == QLatin1String("OUTSIDE_SCREEN"))
        return QStringLiteral("No pude hacer clic: el escritorio no me deja llevar el puntero a "
                              "ese punto de la pantalla.");
    if (act == InputAct::Type && reason == QLatin1String("FIELD_CHANGED"))
        return QStringLiteral("No pude escribir: el campo cambió de otra forma y no pude dejarlo como estaba; "
                              "dile al usuario que lo revise.");
    // The desktop's own dialog was answered (the user has heard what it takes).
    const QString failed = act == InputAct::Click  ? QStringLiteral("No pude hacer clic")
                           : act == InputAct::Type ? QStringLiteral("No pude escribir")
                                                   : QStringLiteral("No pude pulsar esa tecla");
    if (reason == QLatin1String("NO_DEVICES"))
        return failed + QStringLiteral(": el escritorio no me dio el teclado ni el ratón; ya le he dicho al usuario "
                                       "cómo dármelos la próxima vez.");
    if (reason == QLatin1String("REFUSED"))
        return failed + QStringLiteral(": el usuario dijo que no en el aviso del escritorio.");
    if (act == InputAct::Key && reason == QLatin1String("UNKNOWN_KEY"))
        return QStringLiteral("No pude pulsar esa tecla: no sé cuál es.");
    // An empty reason ends here too, as does UNKNOWN_KEY for Type, so a new code needs its own
    // branch above to be told apart.
    return QString::fromUtf8(texts.notDelivered);
}

} // namespace quib
