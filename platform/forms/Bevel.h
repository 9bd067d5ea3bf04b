#pragma once

#include "forms/Control.h"

#include <QFrame>

// A sunken box drawn around its bounds; it fills nothing, so what lies behind shows through.
class TBevel : public TControl<QFrame> {
    Q_OBJECT

public:
    explicit TBevel(QWidget* parent = nullptr);
};
