#pragma once

#include "forms/Control.h"
#include "forms/Keys.h"

#include <QLineEdit>

#include <string>
#include <string_view>

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A one-line edit. KeyDown comes first for each key pressed, with the key's virtual-key code by
// reference; the edit then handles the key the handler leaves (none when it sets Key to 0).
class TEdit : public TControl<QLineEdit> {
    Q_OBJECT
    Q_PROPERTY(TEditCharCase CharCase READ CharCase WRITE SetCharCase)

public:
    static constexpr TEditCharCase ecNormal = ::ecNormal;
    static constexpr TEditCharCase ecUpperCase = ::ecUpperCase;
    static constexpr TEditCharCase ecLowerCase = ::ecLowerCase;

    explicit TEdit(QWidget* parent = nullptr);
    ~TEdit() override;

    std::string Text() const;
    void SetText(std::string_view text);

    // Upper or lower case turns what is typed, pasted or set, and the text already there.
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase value);

    // The stored form's "text" goes through the character case too.
    void setText(const QString& text);

    // The case change that CharCase makes, letter by letter, keeping a letter whose other case
    // the program's code page cannot hold.
    static QString ChangeCase(const QString& text, TEditCharCase charCase);

signals:
    void KeyDown(QObject* Sender, quint16& Key, TShiftState Shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class CaseValidator;

    TEditCharCase charCase_ = ecNormal;
    CaseValidator* validator_ = nullptr;
};
