/*
 * Sets up a button that refuses focus and passes Qt's clicked on as Click through the
 * application's Dispatch.
 */
#include "SpeedButton.h"

#include "forms/Application.h"

TSpeedButton::TSpeedButton(QWidget* parent) : TGlyphButton<QToolButton>(parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QAbstractButton::clicked, this,
            [this] { Application->Dispatch([this] { emit Click(this); }); });
}
