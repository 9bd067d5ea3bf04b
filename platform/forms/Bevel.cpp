#include "Bevel.h"

TBevel::TBevel(QWidget* parent) : TControl<QFrame>(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Controls drawn over the bevel get the mouse; the frame itself wants none.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
