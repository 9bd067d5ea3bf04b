#pragma once

#include "datacontrols/NavigateBtn.h"

#include <QColor>
#include <QIcon>

// The small picture on a navigator button, drawn in the given colour; the disabled look comes
// from the style's greying of the icon.
QIcon NavigatorGlyph(TNavigateBtn button, const QColor& color);
