/*
 * Fills the card with one button per legal page, each handing its path to the controller's
 * openWeb(). The pages stand in a fixed table in the constructor, so a new one needs just a line
 * there and nothing has to be refreshed.
 */
#include "app/screens/settings/legal_section.h"

#include "app/controller/quib_controller.h"
#include "app/screens/orange_button.h"
#include "app/screens/overhang_item.h"
#include "app/screens/wrap_layout.h"

#include <QVBoxLayout>

namespace quib {

LegalSection::LegalSection(QuibController& controller)
    : SettingsSection(QStringLiteral("Legal y privacidad"), controller)
{
    auto* links = new QWidget;
    auto* wrap = new WrapLayout(links, 0, -8);
    const struct {
        const char* label;
        const char* path;
    } pages[] = {{"Política de privacidad", "/privacidad.html"},
                 {"Términos de uso", "/terminos.html"},
                 {"Aviso legal", "/aviso-legal.html"},
                 {"Cookies", "/cookies.html"},
                 {"Licencias y descargas", "/licencias.html"}};
    for (const auto& page : pages) {
        // Captured by value below, since the tap comes long after the table and the loop are gone.
        const QString path = QString::fromUtf8(page.path);
        wrap->addWidget(new OrangeButton(QString::fromUtf8(page.label), [this, path] { c_.openWeb(path); }, true));
    }
    // Its buttons line up with the text by their pills.
    OverhangItem::add(*body(), links, QMargins(OrangeButton::kSideMargin, 0, OrangeButton::kSideMargin, 0));
}

} // namespace quib
