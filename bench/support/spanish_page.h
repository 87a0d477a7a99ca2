/*
 * Splits the sample text evenly over sixty fixed-height bands, draws each band's words into an
 * image and keeps those words as the expected answer. Scoring walks the same bands, gathers the
 * recognised lines whose vertical middle falls inside each, and compares them with what was drawn
 * there. Drawing and scoring share the pitch and top margin, so a change to either constant moves
 * both together.
 */
#pragma once

// A dense screen of Spanish prose, one pixel per point, and how many of its words a reading got.
#include "bench/support/measure.h"
#include "bench/support/spanish_text.h"
#include "host/x11/ocr_result.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace quib::bench {

constexpr int kWidthPt = 1440;
constexpr int kHeightPt = 900;
constexpr int kLines = 60;
constexpr double kLinePitchPx = 14.8;
constexpr int kTopPx = 6;

struct Page {
    QImage image;
    std::vector<QStringList> lines;   // the words of each line
};

inline Page renderPage()
{
    const QStringList words = QString::fromUtf8(kSpanishText)
                                  .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    Page page;
    page.image = QImage(kWidthPt, kHeightPt, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int i = 0; i < kLines; ++i) {
        const QStringList line = words.mid(int(words.size()) * i / kLines,
                                           int(words.size()) * (i + 1) / kLines - int(words.size()) * i / kLines);
        page.lines.push_back(line);
        const QRectF box(24, kTopPx + i * kLinePitchPx, kWidthPt - 48, kLinePitchPx);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line.join(QLatin1Char(' ')));
    }
    return page;
}

// Words recognised exactly, in order, on the line where they were drawn.
inline double wordAccuracy(const Page& page, const ScreenText& result)
{
    int total = 0, exact = 0;
    for (int i = 0; i < kLines; ++i) {
        const double top = kTopPx + i * kLinePitchPx;
        QStringList seen;
        for (const ScreenTextLine& line : result.lines) {
            const double middle = line.y + line.h / 2;
            // Half-open, so a middle on a boundary counts for one band only: band 0 covers 6 up to
            // 20.8.
            if (middle >= top && middle < top + kLinePitchPx)
                seen += line.t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        total += int(page.lines[i].size());
        exact += commonWords(page.lines[i], seen);
    }
    return total ? double(exact) / total : 0;
}

} // namespace quib::bench
