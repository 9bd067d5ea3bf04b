/*
 * Paints each button's picture from simple shapes onto a transparent square pixmap and wraps it in
 * an icon. NavigatorGlyph prepares the pixmap and the painter, and draw chooses the shapes.
 */
#include "datacontrols/NavigatorGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

// The coordinates in draw are written for this size and do not scale with it.
constexpr int GlyphSize = 16;

void triangle(QPainter& p, QPointF a, QPointF b, QPointF c) {
    p.drawPolygon(QPolygonF{a, b, c});
}

void draw(QPainter& p, TNavigateBtn button, const QColor& color) {
    // Filled shapes without an outline are the default; the cases that draw strokes set a pen of
    // their own.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (button) {
    case nbFirst:
        p.drawRect(QRectF(3, 4, 2, 8));
        triangle(p, {11, 4}, {11, 12}, {6, 8});
        break;
    case nbPrior:
        triangle(p, {10, 4}, {10, 12}, {5, 8});
        break;
    case nbNext:
        triangle(p, {6, 4}, {6, 12}, {11, 8});
        break;
    case nbLast:
        triangle(p, {5, 4}, {5, 12}, {10, 8});
        p.drawRect(QRectF(11, 4, 2, 8));
        break;
    case nbInsert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbDelete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case nbEdit:
        triangle(p, {4, 10}, {12, 10}, {8, 5});
        break;
    case nbPost: {
        QPen pen(color, 2);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{3.5, 8.5}, {6.5, 11.5}, {12.5, 4.5}});
        break;
    }
    case nbCancel: {
        QPen pen(color, 2);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case nbRefresh: {
        QPen pen(color, 1.6);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // runs from 60 to 330 degrees and leaves a quarter open on the right, with the arrowhead
        // at the 60 degree end.
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 60 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        triangle(p, {9, 2}, {13.5, 4}, {9.5, 7});
        break;
    }
    }
}

} // namespace

QIcon NavigatorGlyph(TNavigateBtn button, const QColor& color) {
    QPixmap pixmap(GlyphSize, GlyphSize);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is copied into the icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, button, color);
    }
    return QIcon(pixmap);
}
