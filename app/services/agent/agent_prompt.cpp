// The system prompt and the reply schema of the Agent.
#include "app/services/agent/agent.h"

#include "app/platform/clock.h"
#include "app/services/settings.h"

#include <QDateTime>

#include <array>

namespace quib {

namespace {

using nlohmann::ordered_json;

// The action types the model may use, in the order the schema lists them.
const std::array<const char*, 18> kActionTypes{
    "none",      "open_app",   "open_url",   "web_search", "play_youtube", "play_music",
    "look",      "click_text", "type_text",  "press_key",  "wait",         "set_timer",
    "find_file", "open_file",  "remember",   "forget",     "open_settings", "power_off"};

// Indexed by QDate::dayOfWeek() minus one, so Monday has to stay first: Thursday is day 4 and
// reads entry 3, "jueves".
const std::array<const char*, 7> kWeekdays{"lunes",   "martes", "miércoles", "jueves",
                                           "viernes", "sábado", "domingo"};

// Lines 2 to 24 of the prompt; line 25 is the memory line, 26 to 29 the examples.
const std::array<const char*, 23> kRules{
    "Eres alegre y juguetón; cuando algo te haga gracia o cuentes un chiste, ríete escribiendo "
    "«jajaja». Respondes SIEMPRE con un JSON: {\"say\": lo que dices en voz alta, \"actions\": "
    "[acciones en orden], \"continue\": bool}.",
    "- Si solo conversas (chistes, dudas, charla): actions = [] y continue = false.",
    "- \"continue\" = true SOLO si necesitas ver el resultado de una acción (por ejemplo "
    "\"look\") para decidir qué decir o hacer después. Entonces en \"say\" di algo corto como "
    "\"Un momento, miro\".",
    "- Si piden varias cosas, ponlas en \"actions\" en el orden pedido.",
    "Acciones (type / arg):",
    "open_app / nombre de la app (WhatsApp, Firefox, Spotify...)",
    "open_url / dirección web",
    "web_search / qué buscar en Google",
    "play_youtube / qué vídeo poner en YouTube",
    "play_music / canción o artista",
    "look / pregunta sobre la pantalla (lee el texto visible; usa continue=true)",
    "wait / segundos",
    "set_timer / minutos",
    "open_settings / vacío (abre tus ajustes)",
    "power_off / vacío (apagarte hasta que te vuelvan a llamar)",
    "click_text / texto visible en pantalla que hay que pulsar",
    "type_text / texto a escribir",
    "press_key / tecla, p.ej. return, tab, escape, ctrl+t",
    "find_file / nombre del archivo a buscar en las carpetas permitidas",
    "open_file / ruta completa del archivo",
    "remember / dato que el usuario quiere que recuerdes",
    "forget / el dato que el usuario quiere que olvides, como lo recuerdas",
    "Si no hay acción, usa actions = []."};

// Each sample reply has the shape _schema() demands: the keys say, actions, continue in that
// order, and action names taken from kActionTypes. Change them together, or the prompt teaches a
// form the schema forbids.
const std::array<const char*, 4> kExamples{
    "Ejemplos:",
    "Usuario: cuéntame un chiste → {\"say\":\"¿Qué le dice un bit a otro? Nos vemos en el "
    "bus.\",\"actions\":[],\"continue\":false}",
    "Usuario: abre Firefox y busca recetas de tortilla → {\"say\":\"¡Marchando!\",\"actions\":"
    "[{\"type\":\"open_app\",\"arg\":\"Firefox\"},{\"type\":\"web_search\",\"arg\":\"recetas de "
    "tortilla\"}],\"continue\":false}",
    "Usuario: qué pone en mi pantalla → {\"say\":\"Un momento, miro.\",\"actions\":[{\"type\":"
    "\"look\",\"arg\":\"qué hay en pantalla\"}],\"continue\":true}"};

// "jueves 5/3/2026, 09:07": no padding in the date, two digits for hour and minute.
QString spanishDateTime(const QDateTime& at)
{
    // Date and time come from the one moment passed in, so they cannot fall on different sides of
    // midnight. That moment must be valid: an invalid date has day of week 0, which would index
    // before the first weekday.
    const QDate d = at.date();
    const QTime t = at.time();
    return QStringLiteral("%1 %2/%3/%4, %5:%6")
        .arg(QString::fromUtf8(kWeekdays[size_t(d.dayOfWeek() - 1)]))
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace

// Built from the settings alone, so the text stays identical from turn to turn until the name or
// the memory changes. A new name alters the first line; a new memory leaves the 24 lines before it
// as they were.
QString Agent::_system() const
{
    const QString name = settings_.name.isEmpty() ? QStringLiteral("el usuario") : settings_.name;
    QStringList lines;
    // 1 opening line + 23 rules + 1 memory line + 4 examples. This is capacity only; a different
    // count would still work.
    lines.reserve(29);
    lines << QStringLiteral("Eres Quib, el asistente amable y simpático que vive en el escritorio de ")
                 + name
                 + QStringLiteral(". Hablas siempre en español, claro y breve (1 o 2 frases).");
    // The literals hold accents and «» as UTF-8, which a Latin-1 conversion would garble.
    for (const char* rule : kRules)
        lines << QString::fromUtf8(rule);
    // With nothing remembered an empty line still goes in, leaving a blank line between rules and
    // examples. Two memories "a" and "b" give "Cosas que sabes del usuario: a; b."
    lines << (settings_.memory.isEmpty()
                  ? QString()
                  : QStringLiteral("Cosas que sabes del usuario: ")
                        + settings_.memory.join(QStringLiteral("; ")) + QLatin1Char('.'));
    for (const char* example : kExamples)
        lines << QString::fromUtf8(example);
    return lines.join(QLatin1Char('\n'));
}

// The user's words come first, unchanged, and the time follows on a line of its own, such as
// "Ahora es jueves 5/3/2026, 09:07."
Message Agent::_request(const QString& text) const
{
    // Not in the system prompt: the server reuses the longest unchanged start of the previous
    // prompt, and a minute that changes there makes it evaluate the whole history again.
    return {QStringLiteral("user"),
            text + QStringLiteral("\nAhora es ") + spanishDateTime(clock_.now()) + QLatin1Char('.')};
}

// Built on the first call and kept in schema_; later calls return that same object. The reference
// points into this Agent, so it must not outlive it.
const ordered_json& Agent::_schema()
{
    if (schema_)
        return *schema_;

    ordered_json types = ordered_json::array();
    // An action named in the prompt has to be in this list too, or the schema rules it out.
    // parseReply checks only that "type" is text, not that it is one of these names.
    for (const char* type : kActionTypes)
        types.push_back(type);

    // The schema is put together from the inside out, and each part is moved into the one around
    // it, so a part must be complete before that move.
    ordered_json typeMember = ordered_json::object();
    typeMember["type"] = "string";
    typeMember["enum"] = std::move(types);
    ordered_json argMember = ordered_json::object();
    argMember["type"] = "string";
    ordered_json actionProperties = ordered_json::object();
    actionProperties["type"] = std::move(typeMember);
    actionProperties["arg"] = std::move(argMember);

    ordered_json item = ordered_json::object();
    item["type"] = "object";
    item["properties"] = std::move(actionProperties);
    item["required"] = ordered_json::array({"type", "arg"});
    item["additionalProperties"] = false;

    ordered_json actions = ordered_json::object();
    actions["type"] = "array";
    actions["items"] = std::move(item);

    // ordered_json keeps insertion order, so "say" is listed first. In a reply written in that
    // order, sayArrived can find the spoken words before the actions have arrived.
    ordered_json properties = ordered_json::object();
    properties["say"] = ordered_json::object({{"type", "string"}});
    properties["actions"] = std::move(actions);
    properties["continue"] = ordered_json::object({{"type", "boolean"}});

    ordered_json schema = ordered_json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    // Stricter than the reader: parseReply takes a missing "say" as empty, missing "actions" as
    // none and a missing "continue" as false.
    schema["required"] = ordered_json::array({"say", "actions", "continue"});
    schema["additionalProperties"] = false;
    // Stored only once complete, so an exception while building leaves schema_ unset and the next
    // call starts again.
    schema_ = std::move(schema);
    return *schema_;
}

} // namespace quib
