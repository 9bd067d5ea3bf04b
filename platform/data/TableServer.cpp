/*
 * Picks the server implementation for a client configuration and turns names, columns and dates
 * into the SQL text that the implementations share. The functions keep no state, so they can be
 * called in any order. ListColumns quotes each name through QuoteIdentifier after converting it to
 * UTF-8, and DateTimeValue reads back what DateTimeText writes.
 */
#include "data/TableServer.h"

#include "runtime/Cp1252.h"

#include <algorithm>
#include <cstdio>

namespace tableserver {

std::unique_ptr<Connection> Connect(const TffClientConfiguration& configuration,
                                    const std::string& alias) {
    switch (configuration.Protocol) {
    case TffProtocol::SingleUser:
        return ConnectEmbedded(alias);
    case TffProtocol::Tcpip:
        return ConnectPostgres(configuration.ServerName, alias);
    }
    // Reached when the protocol holds a value outside the enumerators above.
    return ConnectEmbedded(alias);
}

Column DeclaredColumn(std::string name, TFieldType type, int length) {
    if (type != ftString)
        return {std::move(name), type, 0};
    if (length <= 0)
        return {std::move(name), ftMemo, 0};
    return {std::move(name), ftString, length};
}

std::string QuoteIdentifier(std::string_view utf8Name) {
    std::string quoted;
    quoted.reserve(utf8Name.size() + 2);
    quoted.push_back('"');
    for (char c : utf8Name) {
        // A quote inside the name is doubled, otherwise it would end the identifier early.
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

ColumnList ListColumns(const std::vector<Column>& columns,
                       const std::function<std::string(std::size_t)>& mark) {
    ColumnList list;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            list.Names += ", ";
            list.Marks += ", ";
        }
        list.Names += QuoteIdentifier(Cp1252ToUtf8(columns[i].Name));
        list.Marks += mark(i + 1);
    }
    return list;
}

std::string DateTimeText(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(),
                  d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return text;
}

TFieldValue DateTimeValue(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char fraction[16] = {};
    // sscanf needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text.substr(0, 64));
    const int fields = std::sscanf(copy.c_str(), "%d-%d-%d%*[ T]%d:%d:%d.%15[0-9]", &year, &month,
                                   &day, &hour, &minute, &second, fraction);
    // A date alone gives three fields and is accepted as midnight.
    if (fields < 3)
        return {};
    int msec = 0;
    if (fields == 7) {
        std::string digits(fraction);
        // Four digits are kept to round to milliseconds: "25" becomes 2500, then 250. "9996" would
        // round to 1000, so it is held at 999 and never carries into the seconds.
        digits.resize(4, '0');
        msec = std::min(999, (std::stoi(digits) + 5) / 10);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime when(date, time);
    if (!when.isValid())
        return {};
    return when;
}

} // namespace tableserver
