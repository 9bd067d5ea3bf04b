/*
 * Turns the state of one dataset into enabled or disabled buttons, and a click into a call of the
 * matching dataset method. The link forwards dataset events to UpdateButtons, which works out
 * every button afresh, so no event has to say what changed. BtnClick takes the enabled state set
 * there as its precondition and runs the call guarded. Buttons, glyphs and actions are all indexed
 * by TNavigateBtn, so their orders must agree.
 */
#include "datacontrols/DBNavigator.h"

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "datacontrols/Guard.h"
#include "datacontrols/NavigatorGlyphs.h"

#include <QEvent>
#include <QMessageBox>
#include <QToolButton>

// Holds a plain reference to its navigator, which owns it, so it must not outlive the navigator.
class TDBNavigator::Link : public TDataLink {
public:
    explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}
    void ActiveChanged() override { navigator_.UpdateButtons(); }
    void StateChanged() override { navigator_.UpdateButtons(); }
    void DataSetChanged() override { navigator_.UpdateButtons(); }
    void DataSetScrolled() override { navigator_.UpdateButtons(); }

private:
    TDBNavigator& navigator_;
};

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(*this)) {
    for (int i = 0; i < NavigateBtnCount; ++i) {
        auto* button = new QToolButton(this);
        const auto which = static_cast<TNavigateBtn>(i);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // A click takes the focus, so that an open grid editor hands over its text before the
        // button works the dataset.
        button->setFocusPolicy(Qt::ClickFocus);
        connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
        buttons_[i] = button;
    }
    // These dereference every entry of buttons_, so they must follow the loop that fills it.
    DrawGlyphs();
    UpdateButtons();
    LayOutButtons();
}

TDBNavigator::~TDBNavigator() {
    // The link refers back to the navigator, so it goes while the navigator and its buttons are
    // still whole.
    link_.reset();
}

TDataSource* TDBNavigator::DataSource() const {
    return link_->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    // Called directly, so the buttons are right after a change of source whether or not the link
    // reports one.
    UpdateButtons();
}

void TDBNavigator::SetFlat(bool flat) {
    flat_ = flat;
    for (QToolButton* button : buttons_)
        button->setAutoRaise(flat);
}

void TDBNavigator::UpdateButtons() {
    TDataSet* dataSet = link_->DataSet();
    const bool active = dataSet && dataSet->Active();
    // A missing or closed dataset counts as dsInactive, which makes browsing and editing both
    // false.
    const TDataSetState state = active ? dataSet->State() : dsInactive;
    const bool browsing = state == dsBrowse;
    const bool editing = state == dsEdit || state == dsInsert;
    const bool bof = active && dataSet->Bof();
    const bool eof = active && dataSet->Eof();
    // Bof and Eof together are taken as no record: in browse state Delete and Edit are then off,
    // while Insert and Refresh stay on.
    const bool hasRecord = active && !(bof && eof);

    buttons_[nbFirst]->setEnabled(active && !bof);
    buttons_[nbPrior]->setEnabled(active && !bof);
    buttons_[nbNext]->setEnabled(active && !eof);
    buttons_[nbLast]->setEnabled(active && !eof);
    buttons_[nbInsert]->setEnabled(browsing);
    buttons_[nbDelete]->setEnabled(browsing && hasRecord);
    buttons_[nbEdit]->setEnabled(browsing && hasRecord);
    buttons_[nbPost]->setEnabled(editing);
    buttons_[nbCancel]->setEnabled(editing);
    buttons_[nbRefresh]->setEnabled(browsing);
}

bool TDBNavigator::ConfirmDelete() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel, this);
    // Enter therefore confirms the deletion; closing the box with Escape counts as Cancel.
    box.setDefaultButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
    TDataSet* dataSet = link_->DataSet();
    // Needed because code can call this directly, where Qt does not filter out disabled buttons as
    // it does for clicks.
    if (!dataSet || !buttons_[button]->isEnabled())
        return;
    // In the order of the buttons; delete asks first.
    using Action = void (TDataSet::*)();
    // Indexed by the button's value: nbDelete is 5 and so picks the sixth entry, Delete. A new
    // button needs its entry at the same place.
    static constexpr Action Actions[NavigateBtnCount] = {
        &TDataSet::First,  &TDataSet::Prior,  &TDataSet::Next, &TDataSet::Last,
        &TDataSet::Insert, &TDataSet::Delete, &TDataSet::Edit, &TDataSet::Post,
        &TDataSet::Cancel, &TDataSet::Refresh};
    const Action action = Actions[button];
    RunGuarded([&] {
        if (button != nbDelete || ConfirmDelete())
            (dataSet->*action)();
    });
}

void TDBNavigator::LayOutButtons() {
    // The width is shared out evenly; the pixels left over go to the first buttons.
    const int count = NavigateBtnCount;
    // For example, a width of 243 gives base 24 and extra 3: three buttons of 25 and seven of 24
    // fill it exactly.
    const int base = width() / count;
    int extra = width() % count;
    int x = 0;
    for (QToolButton* button : buttons_) {
        const int w = base + (extra > 0 ? 1 : 0);
        if (extra > 0)
            --extra;
        button->setGeometry(x, 0, w, height());
        x += w;
    }
}

void TDBNavigator::DrawGlyphs() {
    const QColor color = palette().color(QPalette::ButtonText);
    for (int i = 0; i < NavigateBtnCount; ++i)
        buttons_[i]->setIcon(NavigatorGlyph(static_cast<TNavigateBtn>(i), color));
}

void TDBNavigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutButtons();
}

void TDBNavigator::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The text colour is painted into the icons, so a new palette shows only once they are drawn
    // again.
    if (event->type() == QEvent::PaletteChange)
        DrawGlyphs();
}
