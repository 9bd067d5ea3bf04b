#include "Label.h"

#include "runtime/Cp1252.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

// The advance of each byte of the code page in one font, and the font's line height; shared by
// every label in that font.
struct TLabel::Advances {
    std::array<double, 256> byByte{};
    int height = 0;
    qreal ascent = 0;
    qreal underlinePos = 0;
    qreal lineWidth = 1;
};

namespace {

QFont drawingFont(QFont font) {
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

} // namespace

TLabel::TLabel(QWidget* parent) : TControl<QLabel>(parent) {
    // The platform's label fills its own bounds in its parent's colour, so a repaint of it paints
    // the label alone, not the window and the controls beneath it as well.
    setAutoFillBackground(true);
    drawFont_ = drawingFont(font());
    adjustBounds();
}

void TLabel::SetCaption(std::string_view caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    captionChanged();
}

void TLabel::setText(const QString& text) {
    caption_ = QStringToCp1252(text);
    captionChanged();
}

QString TLabel::text() const {
    return Cp1252ToQString(caption_);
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

const TLabel::Advances& TLabel::advances() const {
    if (!advances_) {
        // Built once per font, not per label: the program sets a caption for every record.
        static std::map<QString, std::weak_ptr<const Advances>> tables;
        const QString key = drawFont_.key();
        auto shared = tables[key].lock();
        if (!shared) {
            auto table = std::make_shared<Advances>();
            const QFontMetricsF metrics(drawFont_);
            for (int byte = 0; byte < 256; ++byte)
                table->byByte[byte] = metrics.horizontalAdvance(
                    Cp1252ToQString(std::string(1, static_cast<char>(byte))));
            table->height = QFontMetrics(drawFont_).height();
            table->ascent = metrics.ascent();
            table->underlinePos = metrics.underlinePos();
            table->lineWidth = std::max<qreal>(1, metrics.lineWidth());
            shared = table;
            tables[key] = shared;
        }
        advances_ = shared;
    }
    return *advances_;
}

int TLabel::drawnWidth() const {
    const auto& byByte = advances().byByte;
    double width = 0;
    bool drawnAny = false;
    for (std::size_t i = 0; i < caption_.size(); ++i) {
        if (showAccelChar_ && caption_[i] == '&' && ++i == caption_.size())
            break;
        width += byByte[static_cast<unsigned char>(caption_[i])];
        drawnAny = true;
    }
    if (!drawnAny)
        width = byByte[' '];
    return static_cast<int>(std::lround(width));
}

QSize TLabel::sizeHint() const {
    const int width = drawnWidth();
    return {width, advances().height};
}

void TLabel::adjustBounds() {
    if (!autoSize_)
        return;
    const QSize size = sizeHint();
    if (size != this->size())
        resize(size);
}

void TLabel::paintEvent(QPaintEvent*) {
    // Laid out by hand from the advance table: Qt's formatted text drawing costs ten times as much,
    // and the status line is repainted after every record.
    const Advances& table = advances();
    QString drawn;
    drawn.reserve(static_cast<qsizetype>(caption_.size()));
    std::vector<std::pair<qreal, qreal>> underlines; // x and width of each accelerator
    qreal x = 0;
    for (std::size_t i = 0; i < caption_.size(); ++i) {
        bool accel = false;
        if (showAccelChar_ && caption_[i] == '&') {
            if (++i == caption_.size())
                break;
            accel = caption_[i] != '&';
        }
        const qreal advance = table.byByte[static_cast<unsigned char>(caption_[i])];
        if (accel)
            underlines.emplace_back(x, advance);
        x += advance;
        drawn += QChar(Cp1252ToCodePoint(static_cast<unsigned char>(caption_[i])));
    }
    qreal left = 0;
    if (alignment_ == taCenter)
        left = (width() - x) / 2;
    else if (alignment_ == taRightJustify)
        left = width() - x;
    left = std::round(left);

    QPainter painter(this);
    const QColor color =
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole());
    painter.setFont(drawFont_);
    painter.setPen(color);
    painter.drawText(QPointF(left, table.ascent), drawn);
    for (const auto& [at, span] : underlines)
        painter.fillRect(
            QRectF(left + at, std::round(table.ascent + table.underlinePos), span, table.lineWidth),
            color);
}

void TLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        drawFont_ = drawingFont(font());
        advances_.reset();
        adjustBounds();
        update();
    }
    TControl<QLabel>::changeEvent(event);
}
