#include "datacontrols/DBGrid.h"

#include "data/DataLink.h"
#include "data/DataSet.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "datacontrols/DBGridModel.h"
#include "datacontrols/Guard.h"

#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>
#include <functional>

namespace {

// Widest column, in characters of the font's digit width.
constexpr int MaxColumnChars = 40;

int DisplayChars(const TField& field) {
    switch (field.DataType()) {
    case ftString:
        return field.Size() > 0 ? field.Size() : 20;
    case ftSmallint:
        return 6;
    case ftInteger:
        return 11;
    case ftBoolean:
        return 5;
    case ftDateTime:
        return 18;
    default:
        return 10;
    }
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
        const TField* field = model_->FieldOfColumn(column);
        const int chars = std::clamp(DisplayChars(*field), 1, MaxColumnChars);
        const int title =
            metrics.horizontalAdvance(model_->headerData(column, Qt::Horizontal).toString());
        setColumnWidth(column, std::max(chars * digit, title) + 8);
    }
}

void TDBGrid::FollowDataSet() {
    following_ = true;
    const int row = model_->CurrentRow();
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else {
        const int column = std::clamp(currentIndex().column(), 0, model_->columnCount() - 1);
        const QModelIndex target = model_->index(row, column);
        if (target.isValid()) {
            if (currentIndex() != target)
                selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
            scrollTo(target);
        }
    }
    following_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base class hands an open editor's text to the model first.
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || current.row() == model_->CurrentRow())
        return;
    MoveDataSetTo(current.row());
    if (currentIndex().row() != model_->CurrentRow()) {
        // Refused (a post that failed): go back to the dataset's record once the click is over.
        QMetaObject::invokeMethod(
            this, [this] { FollowDataSet(); }, Qt::QueuedConnection);
    }
}

void TDBGrid::StartEditing() {
    TDataSet* dataSet = model_->DataSet();
    if (dataSet && dataSet->Active() && !dataSet->ControlsDisabled() &&
        dataSet->State() == dsBrowse)
        RunGuarded([&] { dataSet->Edit(); });
}

void TDBGrid::MoveDataSetTo(int row) {
    TDataSet* dataSet = model_->DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->ControlsDisabled())
        return;
    // Taken before the edit ends: the inserted row may vanish and the rows after it move up.
    const int recNo = model_->RecNoOfRow(row);
    if (recNo <= 0)
        return;
    // Moving posts the record being left, or drops it when nothing in it was changed.
    RunGuarded([&] { dataSet->SetRecNo(recNo); });
}

void TDBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyMetrics();
        SizeColumns();
    }
}
