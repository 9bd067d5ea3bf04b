/*
 * Keeps a cursor over numbered records and one buffer with the current record's values, while the
 * Internal methods do the actual reading and writing. Moves and inserts first settle a pending
 * record through CheckBrowseMode, then set the position, load the buffer, set the begin and end
 * marks and notify the links. Positions run from 1, and 0 means that there is no current record.
 * The buffer, the spare texts and the changed flags run parallel to the field list, so attaching
 * or detaching a field closes an open dataset.
 */
#include "data/DataSet.h"

#include "data/DataLink.h"
#include "data/DataSource.h"
#include "runtime/AsciiText.h"
#include "runtime/Exceptions.h"

#include <algorithm>

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    // Subclasses close in their own destructors, while their records can still be reached.
    for (TField* field : fields_) {
        // Attached fields may belong to another owner and outlive the dataset, so their way back
        // to it is cut.
        field->dataSet_ = nullptr;
        field->index_ = -1;
    }
    fields_.clear();
    defaultFields_.clear();
    const std::vector<TDataSource*> sources = sources_;
    sources_.clear();
    for (TDataSource* source : sources) {
        // Cut before the links are told, so that they already find no dataset when they ask their
        // source.
        source->dataSet_ = nullptr;
        const std::vector<TDataLink*> links = source->links_;
        for (TDataLink* link : links)
            link->ActiveChanged();
    }
}

void TDataSet::DatabaseError(std::string_view text) const {
    std::string message;
    if (!name_.empty())
        message.append(name_).append(": ");
    message.append(text);
    throw EDatabaseError(message);
}

void TDataSet::CheckInactive() const {
    if (Active())
        DatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckActive() const {
    if (!Active())
        DatabaseError("Cannot perform this operation on a closed dataset");
}

// While controls are disabled, only opening, closing and state changes are remembered. The other
// events can be dropped because the last EnableControls sends DataSetChanged in any case.
void TDataSet::Notify(Event event, TField* field) {
    if (disableCount_ > 0) {
        if (event == Event::ActiveChanged)
            pendingActive_ = true;
        else if (event == Event::StateChanged)
            pendingState_ = true;
        return;
    }
    // The loops run over copies, since a link's handler may change the lists.
    const std::vector<TDataSource*> sources = sources_;
    for (TDataSource* source : sources) {
        const std::vector<TDataLink*> links = source->links_;
        for (TDataLink* link : links) {
            switch (event) {
            case Event::ActiveChanged:
                link->ActiveChanged();
                break;
            case Event::StateChanged:
                link->StateChanged();
                break;
            case Event::DataSetChanged:
                link->DataSetChanged();
                break;
            case Event::DataSetScrolled:
                link->DataSetScrolled();
                break;
            case Event::RecordChanged:
                link->RecordChanged(field);
                break;
            }
        }
    }
}

void TDataSet::DisableControls() {
    ++disableCount_;
}

// Calls nest: after two DisableControls the first EnableControls only counts down and the second
// notifies. A surplus call does nothing.
void TDataSet::EnableControls() {
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    // The flags are cleared before the links hear anything, so what a handler causes is recorded
    // afresh. A pending ActiveChanged stands in for a pending StateChanged.
    const bool active = pendingActive_;
    const bool state = pendingState_;
    pendingActive_ = pendingState_ = false;
    if (active)
        Notify(Event::ActiveChanged);
    else if (state)
        Notify(Event::StateChanged);
    Notify(Event::DataSetChanged);
}

void TDataSet::Open() {
    if (Active())
        return;
    try {
        InternalOpen();
    } catch (...) {
        defaultFields_.clear();
        throw;
    }
    buffer_.assign(fields_.size(), TFieldValue{});
    spareTexts_.assign(fields_.size(), std::string());
    changed_.assign(fields_.size(), false);
    modified_ = false;
    // Set before the count is taken, because RecordCount answers 0 for an inactive dataset.
    state_ = dsBrowse;
    const int count = RecordCount();
    recNo_ = count > 0 ? 1 : 0;
    bof_ = true;
    eof_ = count == 0;
    try {
        LoadCurrent();
    } catch (...) {
        // If the first record cannot be read, the dataset does not stay half open.
        Close();
        throw;
    }
    Notify(Event::ActiveChanged);
}

void TDataSet::Close() {
    if (!Active() || closing_)
        return;
    // Keeps a Close or CloseIfLost reached from inside InternalClose from starting a second
    // closing.
    closing_ = true;
    state_ = dsInactive;
    modified_ = false;
    try {
        InternalClose();
    } catch (...) {
        // Closing gives the server's resources back; a failure there leaves nothing to undo.
    }
    buffer_.clear();
    spareTexts_.clear();
    saved_.clear();
    changed_.clear();
    recNo_ = 0;
    bof_ = eof_ = true;
    // Each default field leaves the field list before it is destroyed. DetachField does not close
    // again here, as the state is already inactive.
    std::vector<std::unique_ptr<TField>> made = std::move(defaultFields_);
    defaultFields_.clear();
    for (auto& field : made)
        DetachField(field.get());
    made.clear();
    closing_ = false;
    Notify(Event::ActiveChanged);
}

void TDataSet::CloseIfLost() {
    if (Active() && !closing_ && InternalConnectionLost())
        Close();
}

void TDataSet::AddDefaultField(std::unique_ptr<TField> field) {
    field->SetDataSet(this);
    defaultFields_.push_back(std::move(field));
}

void TDataSet::AttachField(TField* field) {
    if (Active())
        Close();
    field->dataSet_ = this;
    // The index is also the field's place in the buffer, the spare texts and the changed flags.
    field->index_ = static_cast<int>(fields_.size());
    fields_.push_back(field);
}

void TDataSet::DetachField(TField* field) {
    if (Active())
        Close();
    auto it = std::ranges::find(fields_, field);
    if (it != fields_.end())
        fields_.erase(it);
    field->dataSet_ = nullptr;
    field->index_ = -1;
    // Closes the gap: with the field at 1 gone, the one at 2 becomes 1.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->index_ = static_cast<int>(i);
}

TField* TDataSet::FindField(std::string_view fieldName) const {
    for (TField* field : fields_)
        if (SameName(field->FieldName(), fieldName))
            return field;
    return nullptr;
}

TField* TDataSet::FieldByName(std::string_view fieldName) const {
    TField* field = FindField(fieldName);
    if (!field)
        DatabaseError("Field '" + std::string(fieldName) + "' not found");
    return field;
}

int TDataSet::RecordCount() const {
    if (!Active())
        return 0;
    auto* self = const_cast<TDataSet*>(this);
    return self->Reach([self] { return self->InternalRecordCount(); });
}

int TDataSet::RecNo() const {
    // During an insert recNo_ still holds the record that was current, which Cancel loads again.
    return state_ == dsInsert ? 0 : recNo_;
}

void TDataSet::ClearBuffer() {
    const std::size_t count = buffer_.size();
    TFieldValue* values = buffer_.data();
    for (std::size_t i = 0; i < count; ++i) {
        TFieldValue& value = values[i];
        if (IsNullValue(value))
            continue;
        // The text's storage is kept for SetFieldText to reuse, so filling record after record
        // need not allocate anew. A value that is already null is skipped, which leaves its spare
        // untouched.
        if (auto* text = std::get_if<std::string>(&value))
            spareTexts_[i].swap(*text);
        value.emplace<std::monostate>();
    }
}

void TDataSet::LoadCurrent() {
    if (recNo_ > 0)
        Reach([this] { InternalLoad(recNo_, buffer_); });
    else
        ClearBuffer();
    changed_.assign(changed_.size(), false);
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state)
        return;
    state_ = state;
    Notify(Event::StateChanged);
}

// A pending record is posted if it was modified and dropped if not. When Post throws, the caller's
// move does not happen.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void TDataSet::BeginInsert(bool atEnd) {
    CheckBrowseMode();
    ClearBuffer();
    changed_.assign(changed_.size(), false);
    modified_ = false;
    // Kept for Cancel, since an append overwrites both marks.
    insertBof_ = bof_;
    insertEof_ = eof_;
    // Set before the links hear of it, so a grid can tell an append from an insert.
    if (atEnd) {
        eof_ = true;
        bof_ = false;
    }
    SetState(dsInsert);
    Notify(Event::DataSetChanged);
}

void TDataSet::Append() {
    BeginInsert(true);
}

void TDataSet::Insert() {
    BeginInsert(false);
}

void TDataSet::Edit() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    // With no record to edit, editing becomes inserting.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    saved_ = buffer_;
    changed_.assign(changed_.size(), false);
    modified_ = false;
    SetState(dsEdit);
}

void TDataSet::Post() {
    CheckActive();
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError("Dataset not in edit or insert mode");
    // The new record's position becomes the current one. The bookkeeping below runs only once the
    // write has succeeded, so a failed write does not pass for a posted one.
    if (state_ == dsInsert)
        recNo_ = Reach([this] { return InternalInsert(buffer_); });
    else
        Reach([this] { InternalUpdate(recNo_, buffer_, changed_); });
    modified_ = false;
    changed_.assign(changed_.size(), false);
    saved_.clear();
    bof_ = eof_ = false;
    SetState(dsBrowse);
    Notify(Event::DataSetChanged);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert)
        return;
    // The pending record goes first, so that it is gone whatever reading the current one again
    // does.
    const bool inserted = state_ == dsInsert;
    if (inserted) {
        ClearBuffer();
        // Back on the record that was current: an append had marked the end.
        bof_ = insertBof_;
        eof_ = insertEof_;
    } else {
        buffer_ = saved_;
    }
    saved_.clear();
    changed_.assign(changed_.size(), false);
    modified_ = false;
    SetState(dsBrowse);
    // An edit was restored from saved_ without a read; after an insert the buffer is empty and the
    // old record must be fetched.
    if (inserted)
        LoadCurrent();
    Notify(Event::DataSetChanged);
}

void TDataSet::Delete() {
    CheckActive();
    // A record not yet posted is only discarded; no stored record is deleted.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (state_ == dsEdit)
        Cancel();
    if (RecordCount() == 0)
        DatabaseError("Cannot perform this operation on an empty dataset");
    Reach([this] { InternalDelete(recNo_); });
    const int count = RecordCount();
    // The number now points at the following record. Deleting record 5 of 5 leaves a count of 4
    // and moves to 4; deleting the only one gives 0, and LoadCurrent clears the buffer.
    if (recNo_ > count)
        recNo_ = count;
    LoadCurrent();
    bof_ = false;
    eof_ = count == 0;
    if (count == 0)
        bof_ = true;
    Notify(Event::DataSetChanged);
}

void TDataSet::First() {
    CheckBrowseMode();
    const int count = RecordCount();
    const int target = count > 0 ? 1 : 0;
    if (target != recNo_) {
        recNo_ = target;
        LoadCurrent();
    }
    bof_ = true;
    eof_ = count == 0;
    Notify(Event::DataSetScrolled);
}

void TDataSet::Last() {
    CheckBrowseMode();
    const int count = RecordCount();
    if (count != recNo_) {
        recNo_ = count;
        LoadCurrent();
    }
    eof_ = true;
    bof_ = count == 0;
    Notify(Event::DataSetScrolled);
}

void TDataSet::Next() {
    CheckBrowseMode();
    const int count = RecordCount();
    // Reaching the last record does not set the end mark; only a further Next does. With 3
    // records, Next from 2 lands on 3 with eof_ false, so a loop that runs until eof_ still
    // handles record 3.
    if (recNo_ < count) {
        ++recNo_;
        LoadCurrent();
        bof_ = eof_ = false;
        Notify(Event::DataSetScrolled);
    } else {
        eof_ = true;
        bof_ = count == 0;
    }
}

void TDataSet::Prior() {
    CheckBrowseMode();
    const int count = RecordCount();
    if (recNo_ > 1) {
        --recNo_;
        LoadCurrent();
        bof_ = eof_ = false;
        Notify(Event::DataSetScrolled);
    } else {
        bof_ = true;
        eof_ = count == 0;
    }
}

void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    const int count = RecordCount();
    if (count == 0)
        return;
    // Out-of-range numbers go to the nearest record: of 10 records, 0 gives 1 and 99 gives 10.
    recNo = std::clamp(recNo, 1, count);
    if (recNo == recNo_)
        return;
    recNo_ = recNo;
    LoadCurrent();
    bof_ = eof_ = false;
    Notify(Event::DataSetScrolled);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    const bool hadRecord = recNo_ > 0;
    // The key is taken before the refresh, because the record may have another number afterwards.
    const std::int64_t key = hadRecord ? Reach([this] { return InternalKeyOf(recNo_); }) : 0;
    InternalRefresh();
    const int count = RecordCount();
    int position = hadRecord ? Reach([&] { return InternalPositionOf(key); }) : 0;
    // The key was not found or there was no record: the old number is kept within the new count.
    // Number 7 with 5 records left gives 5, number 0 gives 1, and an empty table gives 0.
    if (position == 0)
        position = std::min(std::max(recNo_, count > 0 ? 1 : 0), count);
    recNo_ = position;
    LoadCurrent();
    bof_ = recNo_ <= 1;
    eof_ = count == 0;
    Notify(Event::DataSetChanged);
}

// Unlike Refresh, this drops pending changes instead of posting them and returns to the first
// record.
void TDataSet::Resync() {
    if (!Active())
        return;
    saved_.clear();
    modified_ = false;
    const int count = RecordCount();
    recNo_ = count > 0 ? 1 : 0;
    LoadCurrent();
    bof_ = true;
    eof_ = count == 0;
    state_ = dsBrowse;
    Notify(Event::DataSetChanged);
}

void TDataSet::NotEditing() const {
    DatabaseError("Dataset not in edit or insert mode");
}

void TDataSet::SetFieldText(TField& field, std::string_view text) {
    TFieldValue& slot = SlotToSet(field);
    // A text already held is overwritten in its own storage; otherwise the spare that ClearBuffer
    // set aside is filled and moved in.
    if (auto* held = std::get_if<std::string>(&slot)) {
        held->assign(text);
    } else {
        std::string& spare = spareTexts_[static_cast<std::size_t>(field.index_)];
        spare.assign(text);
        slot = std::move(spare);
    }
    FieldSet(field);
}

std::vector<std::vector<std::string>> TDataSet::ReadRecordTexts(int firstRecNo, int count) {
    std::vector<std::vector<std::string>> texts;
    if (!Active())
        return texts;
    const int total = RecordCount();
    firstRecNo = std::max(firstRecNo, 1);
    // Cut at the last record: of 10 records, 5 from number 8 become 3. A start beyond the end
    // gives zero or less and so no rows.
    count = std::min(count, total - firstRecNo + 1);
    if (count <= 0)
        return texts;
    std::vector<std::vector<TFieldValue>> records;
    Reach([&] { InternalReadWindow(firstRecNo, count, records); });
    texts.reserve(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        // The record being edited is shown with its unposted values from the buffer, not as
        // stored.
        const bool current = state_ == dsEdit && firstRecNo + static_cast<int>(r) == recNo_;
        const std::vector<TFieldValue>& values = current ? buffer_ : records[r];
        std::vector<std::string>& row = texts.emplace_back();
        row.reserve(fields_.size());
        for (std::size_t f = 0; f < fields_.size(); ++f)
            row.push_back(f < values.size() ? fields_[f]->TextOf(values[f]) : std::string());
    }
    return texts;
}
