#include "Label.h"

#include "runtime/Cp1252.h"

#include <QEvent>
#include <QPainter>

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent), metrics_(font()) {
    adjustBounds();
}

void TLabel::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    shown_ = Cp1252ToQString(caption_);
    captionChanged();
}

void TLabel::setText(const QString& text) {
    caption_ = QStringToCp1252(text);
    shown_ = Cp1252ToQString(caption_);
    captionChanged();
}

void TLabel::captionChanged() {
    adjustBounds();
    update();
}

void TLabel::SetAlignment(TAlignment value) {
    alignment_ = value;
    update();
}

void TLabel::setAlignment(Qt::Alignment alignment) {
    if (alignment & Qt::AlignHCenter)
        SetAlignment(taCenter);
    else if (alignment & Qt::AlignRight)
        SetAlignment(taRightJustify);
    else
        SetAlignment(taLeftJustify);
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    adjustBounds();
}

void TLabel::SetShowAccelChar(bool value) {
    showAccelChar_ = value;
    adjustBounds();
    update();
}

void TLabel::SetWidth(int value) {
    TControl<QLabel>::SetWidth(value);
    adjustBounds();
}

void TLabel::SetHeight(int value) {
    TControl<QLabel>::SetHeight(value);
    adjustBounds();
}

QString TLabel::DrawnText(const QString& caption) {
    QString drawn;
    drawn.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            // "&&" draws one ampersand; a single one draws nothing, not even at the end.
            if (++i == caption.size())
                break;
        }
        drawn += caption[i];
    }
    return drawn;
}

QSize TLabel::sizeHint() const {
    const QString drawn = showAccelChar_ ? DrawnText(shown_) : shown_;
    return {metrics_.horizontalAdvance(drawn.isEmpty() ? QStringLiteral(" ") : drawn),
            metrics_.height()};
}

void TLabel::adjustBounds() {
    if (!autoSize_)
        return;
    const QSize size = sizeHint();
    if (size != this->size())
        resize(size);
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    flags |= alignment_ == taCenter         ? Qt::AlignHCenter
             : alignment_ == taRightJustify ? Qt::AlignRight
                                            : Qt::AlignLeft;
    if (showAccelChar_)
        flags |= Qt::TextShowMnemonic;
    painter.drawText(rect(), flags, shown_);
}

void TLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        metrics_ = QFontMetrics(font());
        adjustBounds();
    }
    TControl<QLabel>::changeEvent(event);
}
