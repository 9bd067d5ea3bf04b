#pragma once

#include "data/DataSet.h"

#include <memory>
#include <string>

namespace tableserver {
class Connection;
class OpenTable;
class RecordIndex;
} // namespace tableserver

// The table component: a dataset over one table of a database that a table server holds under
// an alias. Which server is asked follows the client configuration in the registry store
// (data/ClientConfiguration.h). Every opening of a table is a client of its own: exclusive use
// fails while any other opening has the table, shared use while another holds it exclusively.
// When the connection to the server breaks, the table closes as the failure goes on, so that the
// next opening connects anew.
class TffTable : public TDataSet {
public:
    TffTable();
    ~TffTable() override;

    // The alias ("Drammik"); not while open.
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(std::string name);
    const std::string& TableName() const { return tableName_; }
    void SetTableName(std::string name);
    // The session the table works through: the default "[automatic]" or one that exists.
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(std::string name);
    // Openings ask for the table alone; not while open.
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive);

    // Has the server remove every record. Needs the table for itself: when closed, it takes
    // exclusive use for the time of the emptying (refused while any other client has the table
    // open); when open, it must be open for exclusive use. A record being inserted or edited is
    // dropped.
    void EmptyTable();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    int InternalRecordCount() override;
    void InternalLoad(int recNo, std::vector<TFieldValue>& values) override;
    int InternalInsert(const std::vector<TFieldValue>& values) override;
    void InternalUpdate(int recNo, const std::vector<TFieldValue>& values,
                        const std::vector<bool>& changed) override;
    void InternalDelete(int recNo) override;
    void InternalRefresh() override;
    std::int64_t InternalKeyOf(int recNo) override;
    int InternalPositionOf(std::int64_t key) override;
    void InternalReadWindow(int firstRecNo, int count,
                            std::vector<std::vector<TFieldValue>>& records) override;
    bool InternalConnectionLost() override;

private:
    // Raises when one of the values to be stored (those changed, when given) is a text holding a
    // NUL character.
    void RefuseNul(const std::vector<TFieldValue>& values,
                   const std::vector<bool>* changed = nullptr) const;

    std::string databaseName_;
    std::string tableName_;
    std::string sessionName_ = "[automatic]";
    bool exclusive_ = false;
    std::unique_ptr<tableserver::Connection> connection_;
    std::unique_ptr<tableserver::OpenTable> table_;
    std::unique_ptr<tableserver::RecordIndex> index_;
};
