/*
 * Builds fonts from stored faces and heights, and carries fonts and colours kept as dynamic
 * properties over to live widgets. ApplyStoredFonts walks the widget tree from the root down and
 * changes only what a widget has a property for.
 */
#include "Graphics.h"

#include "runtime/Cp1252.h"

#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <cstdlib>

QFont MakeFont(std::string_view face, int height) {
    QFont font;
    font.setFamilies({Cp1252ToQString(face)});
    // Qt needs a positive pixel size, so -11 becomes 11; 0 leaves the default size.
    if (height != 0)
        font.setPixelSize(height < 0 ? -height : height);
    return font;
}

void SubstituteStoredFaces() {
    for (const char* face : {"Arial", "MS Sans Serif"})
        QFont::insertSubstitution(QString::fromLatin1(face), QStringLiteral("Liberation Sans"));
}

namespace {

void applyTo(QWidget* widget) {
    const QVariant height = widget->property("FontHeight");
    if (height.isValid() && height.toInt() != 0) {
        // Starts from the widget's current font, so only the size changes and the face stays.
        QFont font = widget->font();
        font.setPixelSize(std::abs(height.toInt()));
        widget->setFont(font);
    }
    const QVariant color = widget->property("FontColor");
    if (color.isValid()) {
        QPalette palette = widget->palette();
        const QColor c = color.value<QColor>();
        // Disabled controls keep the palette's grey.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            for (QPalette::ColorRole role :
                 {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                palette.setColor(group, role, c);
        widget->setPalette(palette);
    }
}

} // namespace

void ApplyStoredFonts(QWidget* root) {
    applyTo(root);
    // Children that are not widgets, such as validators, are skipped along with anything below
    // them.
    for (QObject* child : root->children())
        if (child->isWidgetType())
            ApplyStoredFonts(static_cast<QWidget*>(child));
}
