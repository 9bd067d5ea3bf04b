#pragma once

#include "forms/Control.h"

#include <QFontMetrics>
#include <QLabel>

#include <string>
#include <string_view>

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A caption on one line. With AutoSize on, the width and height follow the drawn caption in the
// label's font at once, and Left stays; an empty caption is measured as one blank. With
// ShowAccelChar on, a single '&' is not drawn and underlines the next character, and "&&" draws
// one '&'. The label draws its caption itself, so QLabel::text() stays empty: read Caption().
class TLabel : public TControl<QLabel> {
    Q_OBJECT
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)

public:
    static constexpr TAlignment taLeftJustify = ::taLeftJustify;
    static constexpr TAlignment taRightJustify = ::taRightJustify;
    static constexpr TAlignment taCenter = ::taCenter;

    explicit TLabel(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string_view caption);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);

    void SetWidth(int value);
    void SetHeight(int value);

    // The stored form's "text" and "alignment" reach the caption and Alignment.
    void setText(const QString& text);
    QString text() const { return shown_; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The caption as drawn: accelerator ampersands taken out.
    static QString DrawnText(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void captionChanged();
    void adjustBounds();

    std::string caption_;
    QString shown_;
    QFontMetrics metrics_;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    bool showAccelChar_ = true;
};
