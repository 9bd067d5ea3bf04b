/*
 * A window that keeps its client size as the real widget size and derives the outer size by adding
 * a fixed frame. Showing passes through setVisible, which places the window before it appears and
 * hands out the focus afterwards. ShowModal runs a local event loop, and SetModalResult and
 * closeEvent end it through modalLoop_, which is set only while that loop is in use.
 */
#include "Form.h"

#include "forms/Application.h"
#include "forms/Graphics.h"
#include "runtime/Cp1252.h"
#include "runtime/Exceptions.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Caption bars: the normal one and the small one of a tool window, each with the frame's top and
// bottom edges.
constexpr int kSizeableFrameHeight = 27;
constexpr int kToolWindowFrameHeight = 24;

} // namespace

int TForm::FrameHeight(TFormBorderStyle style) {
    return style == bsToolWindow ? kToolWindowFrameHeight : kSizeableFrameHeight;
}

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setFont(MakeFont("MS Sans Serif", -11));
}

TForm::~TForm() = default;

std::string TForm::Caption() const {
    return QStringToCp1252(windowTitle());
}

void TForm::SetCaption(std::string_view caption) {
    setWindowTitle(Cp1252ToQString(caption));
}

int TForm::Left() const {
    return pos().x();
}
void TForm::SetLeft(int value) {
    move(value, pos().y());
}
int TForm::Top() const {
    return pos().y();
}
void TForm::SetTop(int value) {
    move(pos().x(), value);
}

int TForm::Width() const {
    return ClientWidth() + FrameWidth;
}
void TForm::SetWidth(int value) {
    SetClientWidth(value - FrameWidth);
}
// The client height is what is kept, so the outer height follows the border style: a client height
// of 300 gives 327 when sizeable and 324 as a tool window.
int TForm::Height() const {
    return ClientHeight() + FrameHeight(borderStyle_);
}
void TForm::SetHeight(int value) {
    SetClientHeight(value - FrameHeight(borderStyle_));
}

int TForm::ClientWidth() const {
    return width();
}
int TForm::ClientHeight() const {
    return height();
}

void TForm::SetClientWidth(int value) {
    value = std::max(value, 0);
    // A tool window has equal minimum and maximum sizes, so a plain resize would have no effect;
    // the fixed size itself must change.
    if (borderStyle_ == bsToolWindow)
        setFixedWidth(value);
    else
        resize(value, height());
}

void TForm::SetClientHeight(int value) {
    value = std::max(value, 0);
    if (borderStyle_ == bsToolWindow)
        setFixedHeight(value);
    else
        resize(width(), value);
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
    borderStyle_ = value;
    const QPoint place = pos();
    const bool wasVisible = isVisible();
    if (value == bsToolWindow) {
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
        setFixedSize(size());
    } else {
        setWindowFlags(Qt::Window);
        // Lifts the limits that setFixedSize left, or the window would stay unsizeable after being
        // a tool window.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Changing the flags hides the window and may forget where it was.
    move(place);
    if (wasVisible)
        show();
}

void TForm::SetModalResult(int value) {
    modalResult_ = value;
    // Outside a modal showing the value is only stored. Setting mrNone leaves the loop running.
    if (value != mrNone && modalLoop_)
        modalLoop_->quit();
}

int TForm::ShowModal() {
    if (isVisible() || !isEnabled() || modalLoop_)
        throw EInvalidOperation("Cannot make a visible window modal");
    Application->Initialize();
    QEventLoop loop;
    modalResult_ = mrNone;
    modalLoop_ = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    activateWindow();
    // A handler run by show or activateWindow may already have set a result. Its quit came before
    // the loop started and has no effect on a later exec, so entering the loop then would wait for
    // a second result.
    if (modalResult_ == mrNone)
        loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    // The loop also ends when the application is told to end.
    if (modalResult_ == mrNone)
        modalResult_ = mrCancel;
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::setVisible(bool visible) {
    // Read before the base class changes the state, so that showing a form already shown neither
    // places it again nor moves the focus.
    const bool showing = visible && isHidden();
    if (showing)
        placeForFirstShowing();
    QWidget::setVisible(visible);
    if (showing)
        giveFocus();
}

void TForm::placeForFirstShowing() {
    if (shownBefore_)
        return;
    // Set whatever the position setting is, so a form first shown as poDesigned is not centred
    // later either.
    shownBefore_ = true;
    if (position_ != poScreenCenter)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Centres the outer size: a client area of 632 by 453 is 640 by 480 with the sizeable frame,
    // which lands at 640, 300 on a 1920 by 1080 screen at the origin.
    move(std::max(0, area.x() + (area.width() - Width()) / 2),
         std::max(0, area.y() + (area.height() - Height()) / 2));
}

void TForm::giveFocus() {
    // Visibility and enabling are judged relative to the form, so the state of the form itself
    // does not rule a control out.
    auto canTakeFocus = [this](QWidget* w) {
        return w && w->window() == this && w->isVisibleTo(this) && w->isEnabledTo(this) &&
               (w->focusPolicy() & Qt::TabFocus);
    };
    QWidget* target = activeControl_;
    if (!canTakeFocus(target)) {
        target = nullptr;
        // The focus chain is a ring, so coming back to the form means that no control qualifies.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (canTakeFocus(w)) {
                target = w;
                break;
            }
    }
    if (target)
        target->setFocus(Qt::ActiveWindowFocusReason);
    else if (QWidget* current = focusWidget())
        current->clearFocus();
}

void TForm::DoCreate() {
    // Fonts come before the handler, so it sees the stored ones and its own font changes are not
    // overwritten.
    ApplyStoredFonts(this);
    emit Create(this);
}

void TForm::closeEvent(QCloseEvent* event) {
    event->accept();
    // A modal form only ends its own loop here, even when it is the main form.
    if (modalLoop_) {
        SetModalResult(mrCancel);
        return;
    }
    if (Application->MainForm() == this)
        Application->Terminate();
}
