#pragma once

#include "forms/Control.h"

#include <QFont>
#include <QLabel>

#include <array>
#include <memory>
#include <string>
#include <string_view>

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A caption on one line. With AutoSize on, the width and height follow the drawn caption in the
// label's font at once, and Left stays; an empty caption is measured as one blank. With
// ShowAccelChar on, a single '&' is not drawn and underlines the next character, and "&&" draws
// one '&'. The label draws its caption itself, without kerning, on its own background in its
// parent's colour, as the platform does; a caption change measures it from a table of the font's
// advances, so it costs a few microseconds.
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
    QString text() const;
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

    struct Advances;
    const Advances& advances() const;
    int drawnWidth() const;

    std::string caption_;
    QFont drawFont_;
    mutable std::shared_ptr<const Advances> advances_;
    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
    bool showAccelChar_ = true;
};
