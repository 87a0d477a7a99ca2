#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace quib::test {

// Every screen in its main states, rendered offscreen on a controller over the test fakes and in
// virtual time, so each run draws the same pictures. Each picture goes to `take` with its name
// ("01-welcome-1", …) as soon as it is drawn; it is the window's content on a transparent
// background. Needs a QApplication on the offscreen platform.
void renderGallery(const std::function<void(const QString& name, const QImage& image)>& take);

} // namespace quib::test
