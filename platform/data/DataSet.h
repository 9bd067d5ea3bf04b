#pragma once

#include "data/Field.h"
#include "data/FieldValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDataSource;
class TDataLink;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A dataset: a table's records in a fixed order, one of them current, read and changed through
// its field objects. Subclasses supply the records (the Internal... operations); this class keeps
// the states, the current record, the navigation and the data links.
class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The component name, put before the colon of its errors ("Vtable: Field 'X' not found").
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    bool Active() const { return state_ != dsInactive; }
    void Open();
    // Drops a record being inserted or edited without posting it.
    void Close();
    TDataSetState State() const { return state_; }

    // First ends a pending edit (posted when it holds changes, cancelled when it holds none), then
    // starts an empty record in insert state, at the end of the table.
    void Append();
    // As Append, the new record shown at the current place until it is posted.
    void Insert();
    // The current record into edit state; on an empty table, as Insert.
    void Edit();
    // Sends the inserted or edited record to the server; the table returns to browsing with the
    // posted record current. A refusal raises and leaves the state and values as they were.
    void Post();
    // Drops the inserted or edited record's changes without sending them. The dataset is back in
    // browse state before the current record is read again, also when that reading fails.
    void Cancel();
    // Removes the current record; the next one (or the new last) becomes current.
    void Delete();

    void First();
    void Prior();
    void Next();
    void Last();
    // Reads the table anew from the server, keeping the current record where it still exists.
    void Refresh();
    // Bof: the last move was First, or a Prior that could not move; Eof likewise at the end.
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    int RecordCount() const;
    // The current record's position from 1 in the table's order; 0 while inserting or when empty.
    int RecNo() const;
    void SetRecNo(int recNo);
    // A field of the inserted or edited record has been set.
    bool Modified() const { return modified_; }

    // Nest by count. While any disabling is outstanding nothing reaches the links; the last
    // enabling tells them what changed meanwhile and then DataSetChanged.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // The field objects in order: the persistent ones attached to it, or, when it has none, the
    // ones it made for every server field while it is open.
    const std::vector<TField*>& Fields() const { return fields_; }
    // nullptr when there is none of that name (case-insensitive).
    TField* FindField(std::string_view fieldName) const;
    // EDatabaseError "<Name>: Field '<name>' not found" when there is none.
    TField* FieldByName(std::string_view fieldName) const;

    // The field texts (as AsString gives them, in field order) of up to count records from the
    // position firstRecNo on, without moving the current record. A record being inserted is not
    // among them; an edited current record shows its values as they stand.
    std::vector<std::vector<std::string>> ReadRecordTexts(int firstRecNo, int count);

protected:
    // Opens the records and binds every field object (raising on a mismatch); afterwards the
    // record count is known and positions 1..count can be read.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual int InternalRecordCount() = 0;
    // The bound fields' values of the record at the position (1-based).
    virtual void InternalLoad(int recNo, std::vector<TFieldValue>& values) = 0;
    // Stores the new record; returns its position.
    virtual int InternalInsert(const std::vector<TFieldValue>& values) = 0;
    virtual void InternalUpdate(int recNo, const std::vector<TFieldValue>& values,
                                const std::vector<bool>& changed) = 0;
    virtual void InternalDelete(int recNo) = 0;
    // Forgets what is cached of the records; keyOf/positionOf of the current record may change.
    virtual void InternalRefresh() = 0;
    // A stable key of the record at the position, to find it again after a refresh.
    virtual std::int64_t InternalKeyOf(int recNo) = 0;
    // The position of the record with the key, 0 when it is gone.
    virtual int InternalPositionOf(std::int64_t key) = 0;
    virtual void InternalReadWindow(int firstRecNo, int count,
                                    std::vector<std::vector<TFieldValue>>& records) = 0;

    // After a failed request: whether the records can no longer be reached at all (the
    // connection to the server is gone).
    virtual bool InternalConnectionLost() { return false; }
    // Runs a request to the records. When it fails because they can no longer be reached, the
    // dataset closes before the failure goes on, so that its state says so and the next opening
    // connects anew.
    template <class Request> decltype(auto) Reach(Request&& request) {
        try {
            return request();
        } catch (...) {
            CloseIfLost();
            throw;
        }
    }

    // Fields made for an open dataset without persistent fields; freed at closing.
    void AddDefaultField(std::unique_ptr<TField> field);
    // Raises EDatabaseError "<Name>: <text>".
    [[noreturn]] void DatabaseError(std::string_view text) const;
    void CheckInactive() const;
    void CheckActive() const;
    // After the records changed beneath the dataset (emptied): back to the first record.
    void Resync();

private:
    friend class TField;
    friend class TDataSource;

    // Named after the link operation each one calls.
    enum class Event {
        ActiveChanged,
        StateChanged,
        DataSetChanged,
        DataSetScrolled,
        RecordChanged
    };
    void Notify(Event event, TField* field = nullptr);
    void CheckBrowseMode();
    void CloseIfLost();
    void LoadCurrent();
    void ClearBuffer();
    void SetState(TDataSetState state);
    void BeginInsert(bool atEnd);
    // Setting a field's value of the record being inserted or edited, in its place in the buffer;
    // inline, as the import sets fourteen fields a record.
    TFieldValue& SlotToSet(const TField& field) {
        if (state_ != dsEdit && state_ != dsInsert)
            NotEditing();
        return buffer_[static_cast<std::size_t>(field.index_)];
    }
    [[noreturn]] void NotEditing() const;
    void FieldSet(TField& field) {
        // Only an update names the fields that changed; an insert sends them all.
        if (state_ == dsEdit)
            changed_[static_cast<std::size_t>(field.index_)] = true;
        modified_ = true;
        if (disableCount_ == 0)
            Notify(Event::RecordChanged, &field);
    }
    template <class Value> void SetFieldValue(TField& field, Value&& value) {
        SlotToSet(field) = std::forward<Value>(value);
        FieldSet(field);
    }
    // A text in the memory the field's texts had before, so setting one allocates nothing.
    void SetFieldText(TField& field, std::string_view text);
    void AttachField(TField* field);
    void DetachField(TField* field);

    std::string name_;
    TDataSetState state_ = dsInactive;
    std::vector<TField*> fields_;
    std::vector<std::unique_ptr<TField>> defaultFields_;
    std::vector<TDataSource*> sources_;
    std::vector<TFieldValue> buffer_;
    // Per field, the memory of its last text while its value is something else, for the next text.
    std::vector<std::string> spareTexts_;
    std::vector<TFieldValue> saved_;
    std::vector<bool> changed_;
    int recNo_ = 0;
    bool bof_ = true;
    bool eof_ = true;
    // Bof and Eof of the record that was current when an insert began, for its cancelling.
    bool insertBof_ = true;
    bool insertEof_ = true;
    bool modified_ = false;
    bool closing_ = false;

    int disableCount_ = 0;
    bool pendingActive_ = false;
    bool pendingState_ = false;
};
