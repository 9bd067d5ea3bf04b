#include "datacontrols/DBGrid.h"

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "datacontrols/DBGridModel.h"
#include "datacontrols/Guard.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>
#include <utility>

namespace {

// Widest column, in characters of the font's digit width.
constexpr int MaxColumnChars = 40;

int DisplayChars(const GridColumn& column) {
    if (column.Type == ftString && column.Size > 0)
        return column.Size;
    return FieldTypeFacts(column.Type).DisplayChars;
}

// The cell editor tells the grid of the first change typed into it, so that the dataset goes
// into edit state as soon as the user changes something, not only when the cell is left.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QObject* parent, std::function<void()> edited)
        : QStyledItemDelegate(parent), edited_(std::move(edited)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            connect(line, &QLineEdit::textEdited, line, [this] { edited_(); });
        return editor;
    }

private:
    std::function<void()> edited_;
};

} // namespace

// Hears the dataset for the grid. A failure while the grid reads the dataset here must not
// surface in the dataset operation that told it (a post that succeeded would look failed): it is
// shown once the event loop comes round.
class TDBGrid::Link : public TDataLink {
public:
    explicit Link(TDBGrid& grid) : grid_(grid) {}

    void ActiveChanged() override {
        Guarded([this] {
            grid_.model_->SetDataSet(DataSet());
            grid_.SizeColumns();
            grid_.FollowDataSet();
        });
    }
    void StateChanged() override {
        Guarded([this] { Resync(false); });
    }
    void DataSetChanged() override {
        Guarded([this] { Resync(true); });
    }
    void DataSetScrolled() override {
        Guarded([this] {
            grid_.model_->SyncCurrent();
            grid_.FollowDataSet();
        });
    }
    void RecordChanged(TField*) override { grid_.model_->SyncCurrentRecord(); }

private:
    template <class Work> static void Guarded(Work work) {
        try {
            work();
        } catch (...) {
            ReportLater(std::current_exception());
        }
    }
    void Resync(bool contentsChanged) {
        const int columns = grid_.model_->columnCount();
        grid_.model_->SyncAll(contentsChanged);
        if (grid_.model_->columnCount() != columns)
            grid_.SizeColumns();
        grid_.FollowDataSet();
    }

    TDBGrid& grid_;
};

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new DBGridModel(this)), link_(std::make_unique<Link>(*this)) {
    setModel(model_);
    setItemDelegate(new CellDelegate(this, [this] { StartEditing(); }));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
    // The vertical scroll bar spans the table, not the rows the view holds: the grid drives it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { ScrollBarMoved(value); });
    ApplyMetrics();
}

TDBGrid::~TDBGrid() {
    // No notification may reach a half-destroyed grid.
    link_.reset();
}

TDataSource* TDBGrid::DataSource() const {
    return link_->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    model_->SetDataSet(link_->DataSet());
    SizeColumns();
    FollowDataSet();
}

void TDBGrid::ApplyMetrics() {
    const QFontMetrics metrics = fontMetrics();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    // Only the current-record mark stands there.
    verticalHeader()->setFixedWidth(metrics.height() + 2);
}

void TDBGrid::SizeColumns() {
    const QFontMetrics metrics = fontMetrics();
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < model_->columnCount(); ++column) {
        const GridColumn& shown = model_->ColumnOf(column);
        const int chars = std::clamp(DisplayChars(shown), 1, MaxColumnChars);
        const int title = metrics.horizontalAdvance(shown.Title);
        setColumnWidth(column, std::max(chars * digit, title) + 8);
    }
}

int TDBGrid::FullRows() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

int TDBGrid::WindowCapacity() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, (viewport()->height() + rowHeight - 1) / rowHeight);
}

void TDBGrid::FollowDataSet() {
    const int line = model_->CurrentLine();
    const int full = FullRows();
    int top = model_->Top();
    if (line >= 0) {
        if (line < top)
            top = line;
        else if (line >= top + full)
            top = line - full + 1;
    }
    // The dataset has already left the record an open editor was on.
    MoveWindow(top, /*commitEditor=*/false);
}

void TDBGrid::MoveWindow(int top, bool commitEditor) {
    top = std::clamp(top, 0, std::max(0, model_->Lines() - FullRows()));
    if (top != model_->Top())
        CloseEditor(commitEditor);
    model_->SetWindow(top, WindowCapacity());
    UpdateScrollBar();
    ShowCurrentIndex();
}

void TDBGrid::ScrollBarMoved(int value) {
    if (settingBar_)
        return;
    if (!model_->Live()) {
        // Frozen: the window stays where it is.
        UpdateScrollBar();
        return;
    }
    MoveWindow(value, /*commitEditor=*/true);
}

void TDBGrid::UpdateScrollBar() {
    const bool setting = std::exchange(settingBar_, true);
    QScrollBar* bar = verticalScrollBar();
    const int full = FullRows();
    bar->setRange(0, std::max(0, model_->Lines() - full));
    bar->setPageStep(full);
    bar->setSingleStep(1);
    bar->setValue(model_->Top());
    settingBar_ = setting;
}

void TDBGrid::ShowCurrentIndex() {
    const bool following = std::exchange(following_, true);
    const int row = model_->CurrentRow();
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        const int column = std::clamp(column_, 0, std::max(0, model_->columnCount() - 1));
        const QModelIndex target = model_->index(row, column);
        if (target.isValid()) {
            if (currentIndex() != target)
                selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
            ScrollHorizontallyTo(target);
        }
    }
    following_ = following;
}

void TDBGrid::ScrollHorizontallyTo(const QModelIndex& index) {
    // The base class would also set the vertical scroll bar to the row: put it back.
    const bool setting = std::exchange(settingBar_, true);
    const int value = verticalScrollBar()->value();
    QTableView::scrollTo(index, EnsureVisible);
    verticalScrollBar()->setValue(value);
    settingBar_ = setting;
}

void TDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    if (following_ || inBaseCurrentChanged_) {
        ScrollHorizontallyTo(index);
        return;
    }
    const int line = model_->Top() + index.row();
    const int full = FullRows();
    int top = model_->Top();
    switch (hint) {
    case PositionAtTop:
        top = line;
        break;
    case PositionAtBottom:
        top = line - full + 1;
        break;
    case PositionAtCenter:
        top = line - full / 2;
        break;
    default:
        if (index.row() >= full)
            top = line - full + 1;
        break;
    }
    if (top != model_->Top() && model_->Live())
        MoveWindow(top, /*commitEditor=*/true);
    const int row = model_->RowOfLine(line);
    if (row >= 0)
        ScrollHorizontallyTo(model_->index(row, index.column()));
}

void TDBGrid::scrollContentsBy(int dx, int /*dy*/) {
    // The rows never scroll inside the viewport: moving the window repaints them.
    QTableView::scrollContentsBy(dx, 0);
}

void TDBGrid::updateGeometries() {
    const bool setting = std::exchange(settingBar_, true);
    QTableView::updateGeometries();
    settingBar_ = setting;
    UpdateScrollBar();
    if (WindowCapacity() != model_->Capacity())
        RefreshCapacityLater();
}

bool TDBGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize)
        RefreshCapacityLater();
    return QTableView::viewportEvent(event);
}

void TDBGrid::RefreshCapacityLater() {
    // Not while the view is laying itself out: the rows it holds change with the capacity.
    if (std::exchange(capacityPending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            capacityPending_ = false;
            if (WindowCapacity() != model_->Capacity() ||
                model_->Top() > std::max(0, model_->Lines() - FullRows()))
                FollowDataSet();
        },
        Qt::QueuedConnection);
}

void TDBGrid::CloseEditor(bool commit) {
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    QWidget* editor = indexWidget(index);
    if (!editor)
        return;
    if (commit)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Taken before the edit ends: the inserted row may vanish and the rows after it move up.
    const int recNo = following_ || !current.isValid() ? 0 : model_->RecNoOfRow(current.row());
    // The base class hands an open editor's text to the model first.
    inBaseCurrentChanged_ = true;
    QTableView::currentChanged(current, previous);
    inBaseCurrentChanged_ = false;
    if (current.isValid())
        column_ = current.column();
    if (following_ || !current.isValid() || current.row() == model_->CurrentRow())
        return;
    MoveDataSetTo(recNo);
    if (currentIndex().row() != model_->CurrentRow()) {
        // Refused (a post that failed): go back to the dataset's record once the click is over.
        QMetaObject::invokeMethod(
            this, [this] { FollowDataSet(); }, Qt::QueuedConnection);
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown ||
                          (ctrl && (key == Qt::Key_Home || key == Qt::Key_End));
    if (!vertical) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Up and down move the dataset's current record, which the window follows.
    event->accept();
    const int line = model_->CurrentLine();
    if (!model_->Live() || line < 0)
        return;
    const int full = FullRows();
    int target = line;
    switch (key) {
    case Qt::Key_Up:
        target = line - 1;
        break;
    case Qt::Key_Down:
        target = line + 1;
        break;
    case Qt::Key_PageUp:
        target = line - full;
        break;
    case Qt::Key_PageDown:
        target = line + full;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    default:
        target = model_->Lines() - 1;
        break;
    }
    target = std::clamp(target, 0, model_->Lines() - 1);
    if (target != line) {
        CloseEditor(/*commit=*/true);
        MoveDataSetTo(model_->RecNoOfLine(target));
    }
    // Also when refused or already there: the current record comes into view.
    FollowDataSet();
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
    // The base class makes the first row current when none is; the grid's current row is the
    // dataset's.
    const bool following = std::exchange(following_, true);
    QTableView::focusInEvent(event);
    following_ = following;
    ShowCurrentIndex();
}

void TDBGrid::StartEditing() {
    TDataSet* dataSet = model_->DataSet();
    if (dataSet && dataSet->Active() && !dataSet->ControlsDisabled() &&
        dataSet->State() == dsBrowse)
        RunGuarded([&] { dataSet->Edit(); });
}

void TDBGrid::MoveDataSetTo(int recNo) {
    TDataSet* dataSet = model_->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->ControlsDisabled() || recNo <= 0)
        return;
    // Moving posts the record being left, or drops it when nothing in it was changed.
    RunGuarded([&] { dataSet->SetRecNo(recNo); });
}

void TDBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyMetrics();
        SizeColumns();
        FollowDataSet();
    }
}
