#pragma once

#include "forms/ModalResult.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

class QEventLoop;

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsSizeable, bsToolWindow };

// A window built from a stored form (.ui) through TStoredForm, which runs the creation handler
// inside construction: an exception there is a failure to create the form.
//
// Width and Height are the outer size, frame included; ClientWidth and ClientHeight the inside.
// The frame is fixed (FrameWidth, FrameHeight) whatever a window manager draws, so that the
// arithmetic a program does on Width matches the window. Left and Top place the outer frame.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)

public:
    // For the stored forms: uic names enumerators through the form's class.
    static constexpr TPosition poDesigned = ::poDesigned;
    static constexpr TPosition poScreenCenter = ::poScreenCenter;
    static constexpr TFormBorderStyle bsSizeable = ::bsSizeable;
    static constexpr TFormBorderStyle bsToolWindow = ::bsToolWindow;

    static constexpr int FrameWidth = 8;
    static int FrameHeight(TFormBorderStyle style);

    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(std::string_view caption);

    int Left() const;
    void SetLeft(int value);
    int Top() const;
    void SetTop(int value);
    int Width() const;
    void SetWidth(int value);
    int Height() const;
    void SetHeight(int value);
    int ClientWidth() const;
    void SetClientWidth(int value);
    int ClientHeight() const;
    void SetClientHeight(int value);

    // poScreenCenter centres the window on the screen at its first showing only (left and top
    // not below 0); every later showing keeps the place it had, or was dragged to.
    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }
    // bsToolWindow: a fixed size and a small caption bar with only a close box.
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle value);
    // The form has no key handler of its own, so the preview has nothing to call.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool value) { keyPreview_ = value; }

    // The control that gets the focus when the form is shown. With none, the first control in
    // tab order that is visible, enabled and takes the focus from the keyboard gets it.
    QWidget* ActiveControl() const { return activeControl_; }
    void SetActiveControl(QWidget* control) { activeControl_ = control; }

    bool Visible() const { return isVisible(); }
    void SetVisible(bool value) { setVisible(value); }
    void Show() { show(); }
    void Hide() { hide(); }
    // Asks the form to close: a modal showing ends with mrCancel, the main window ends the
    // message loop, any other form hides.
    void Close() { close(); }

    // Shows the form application-modal and runs a nested loop until ModalResult becomes
    // nonzero; closing the form or the application ending gives mrCancel. Raises
    // EInvalidOperation "Cannot make a visible window modal" for a visible, disabled or already
    // modal form.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value);

    void setVisible(bool visible) override;

signals:
    // The creation handler; DoCreate emits it.
    void Create(QObject* Sender);

protected:
    // Call once the stored controls exist: applies the stored pixel font heights and font colours
    // (FontHeight, FontColor) to the form and its controls, then emits Create.
    void DoCreate();

    void closeEvent(QCloseEvent* event) override;

private:
    void placeForFirstShowing();
    void giveFocus();

    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    bool keyPreview_ = false;
    bool shownBefore_ = false;
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    QPointer<QWidget> activeControl_;
};
