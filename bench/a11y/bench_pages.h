/*
 * Builds self-contained Spanish HTML documents in memory and pairs them with the plain text a
 * reader of the screen should find. The builders share no state and take no input, so a call gives
 * the same page each time. Markup and expected text are written side by side rather than derived
 * from each other, so an edit to one has to be repeated in the other. The page for pressing
 * carries no expected text; its labels come from a separate list whose order decides which kind of
 * control each one becomes.
 */
#pragma once

// The local pages the browser shows in the accessibility benchmark, and the words each one
// must give.
#include <QString>
#include <QStringList>

namespace quib::bench {

// The builders fill this by position, and all three members are strings, so swapping two of them
// would still compile.
struct Page {
    QString name;
    QString html;
    // Empty for clickPage(), which is about pressing rather than reading.
    QString knownText; // what shows of it without scrolling
};

// Links inside sentences.
inline Page linksPage()
{
    // The same sentences as the paragraphs below with the link tags gone, joined by single spaces.
    // The heading is put in front on return; the document title is left out.
    const QString text = QStringLiteral("Antes de firmar, lee el contrato completo y guarda una copia. "
                                        "Si tienes dudas, escribe a la gestoría o consulta las preguntas frecuentes. "
                                        "Las facturas del trimestre están en la carpeta compartida del equipo.");
    return {QStringLiteral("firefox_enlaces"),
            QStringLiteral("<!doctype html><html lang=es><meta charset=utf-8><title>Enlaces</title>"
                           "<body style='font:20px DejaVu Sans'><h1>Documentación del alquiler</h1>"
                           "<p>Antes de firmar, lee el <a href='#c'>contrato completo</a> y guarda una copia.</p>"
                           "<p>Si tienes dudas, escribe a la <a href='#g'>gestoría</a> o consulta las "
                           "<a href='#p'>preguntas frecuentes</a>.</p>"
                           "<p>Las facturas del trimestre están en la <a href='#f'>carpeta compartida</a> del "
                           "equipo.</p></body></html>"),
            QStringLiteral("Documentación del alquiler ") + text};
}

// A coloured call to action among plain text.
inline Page callToActionPage()
{
    // The expected text follows document order, so the button's label stands between the two
    // paragraphs.
    return {QStringLiteral("firefox_boton"),
            QStringLiteral("<!doctype html><html lang=es><meta charset=utf-8><title>Oferta</title>"
                           "<body style='font:20px DejaVu Sans'><h1>Tu suscripción caduca pronto</h1>"
                           "<p>Renueva hoy y conserva todas tus notas sincronizadas.</p>"
                           "<button style='background:#e8590c;color:white;border:0;border-radius:24px;"
                           "padding:16px 40px;font:bold 22px DejaVu Sans'>Renovar ahora</button>"
                           "<p style='color:#666'>Puedes cancelar cuando quieras.</p></body></html>"),
            QStringLiteral("Tu suscripción caduca pronto Renueva hoy y conserva todas tus notas sincronizadas. "
                           "Renovar ahora Puedes cancelar cuando quieras.")};
}

// A long table, of which the first rows show.
inline Page longTablePage()
{
    const QStringList cities{QStringLiteral("Sevilla"),  QStringLiteral("Bilbao"), QStringLiteral("Valencia"),
                             QStringLiteral("Zaragoza"), QStringLiteral("Murcia"), QStringLiteral("Granada")};
    // Starts with the heading and the three column headers, because they stand above the first
    // row.
    QString rows, known = QStringLiteral("Pedidos del mes Número Ciudad Importe ");
    for (int i = 1; i <= 400; ++i) {
        // The index starts at 1, so the first row takes Bilbao and Sevilla first comes at row 6.
        const QString city = cities[i % cities.size()];
        // Cents are padded to two digits: row 1 reads "1001 Bilbao 7,01 €" and row 8 "1008
        // Valencia 56,08 €".
        const QString row =
            QStringLiteral("%1 %2 %3,%4 €").arg(1000 + i).arg(city).arg(i * 7).arg(i % 100, 2, 10, QLatin1Char('0'));
        // Same values and padding as the plain row above; the two formats must change together.
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3,%4 €</td></tr>")
                    .arg(1000 + i)
                    .arg(city)
                    .arg(i * 7)
                    .arg(i % 100, 2, 10, QLatin1Char('0'));
        // Only rows 1001 to 1008 are expected, though all 400 go into the page. Each adds a space,
        // so the text ends in one.
        if (i <= 8)
            known += row + QLatin1Char(' ');
    }
    return {QStringLiteral("firefox_tabla"),
            QStringLiteral("<!doctype html><html lang=es><meta charset=utf-8><title>Pedidos</title>"
                           "<body style='font:18px DejaVu Sans'><h1>Pedidos del mes</h1><table border=1>"
                           "<tr><th>Número</th><th>Ciudad</th><th>Importe</th></tr>") +
                rows + QStringLiteral("</table></body></html>"),
            known};
}

// Things to press, each of which tells it was pressed in the window's title.
inline QStringList clickTargets()
{
    // Order and count matter: clickPage() picks by fixed index up to 29. Labels also go inside
    // single-quoted script strings, so an apostrophe would break the handler.
    return {QStringLiteral("Abrir"),        QStringLiteral("Guardar"),   QStringLiteral("Imprimir"),
            QStringLiteral("Compartir"),    QStringLiteral("Duplicar"),  QStringLiteral("Archivar"),
            QStringLiteral("Exportar"),     QStringLiteral("Renombrar"), QStringLiteral("Mover"),
            QStringLiteral("Etiquetar"),    QStringLiteral("Responder"), QStringLiteral("Reenviar"),
            QStringLiteral("contrato"),     QStringLiteral("factura"),   QStringLiteral("presupuesto"),
            QStringLiteral("calendario"),   QStringLiteral("agenda"),    QStringLiteral("nómina"),
            QStringLiteral("recibo"),       QStringLiteral("albarán"),   QStringLiteral("inventario"),
            QStringLiteral("proveedores"),  QStringLiteral("clientes"),  QStringLiteral("pedidos"),
            QStringLiteral("devoluciones"), QStringLiteral("Urgente"),   QStringLiteral("Privado"),
            QStringLiteral("Favorito"),     QStringLiteral("Mensual"),   QStringLiteral("Anual")};
}

// The first twelve targets as buttons (one of them coloured), the next thirteen as links inside
// sentences, the last five as check boxes.
inline Page clickPage()
{
    const QStringList targets = clickTargets();
    QString html = QStringLiteral("<!doctype html><html lang=es><meta charset=utf-8><title>Panel</title>"
                                  "<script>function hit(n){document.title='pulsado '+n;}</script>"
                                  "<body style='font:17px DejaVu Sans;margin:12px'><div>");
    // Both values go into one arg() call, which fills each %1 and the %2 together. Only index 1,
    // "Guardar", gets the colour; the others get an empty string.
    for (int i = 0; i < 12; ++i)
        html += QStringLiteral("<button style='margin:4px;font:17px DejaVu Sans%2' onclick=\"hit('%1')\">%1</button>")
                    .arg(targets[i], i == 1 ? QStringLiteral(";background:#e8590c;color:white") : QString());
    html += QStringLiteral("</div>");
    // Returning false keeps the link from following "#", so a press changes only the title.
    for (int i = 12; i < 25; ++i)
        html += QStringLiteral("<p style='margin:6px'>Revisa el <a href='#' onclick=\"hit('%1');return false\">%1</a> "
                               "antes del cierre.</p>")
                    .arg(targets[i]);
    // The change event fires on ticking and on unticking, so either one sets the title.
    for (int i = 25; i < 30; ++i)
        html += QStringLiteral("<label style='margin:8px'><input type=checkbox onchange=\"hit('%1')\">%1</label>")
                    .arg(targets[i]);
    return {QStringLiteral("firefox_panel"), html + QStringLiteral("</body></html>"), QString()};
}

} // namespace quib::bench
