/*
 * Reads back both ends of a run: the sales in the till's SQLite file and those the server double
 * recorded. ReadStore opens the database through Db anew on each call, so it sees the file as it
 * stands at that moment. WaitUploaded joins the two sides in one condition, while Repeated and
 * Conflicting search ticket numbers for doubles. A received sale whose ticket is no integer counts
 * as ticket -1 throughout.
 */
#include "records.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace e2e {

namespace {

class Db {
public:
    explicit Db(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // A failed open still gives a handle (with the error), and the
            // destructor does not run for a constructor that throws.
            const std::string err = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path.string() + ": " + err);
        }
        // A query that meets a writer's lock retries for up to 30 seconds before it fails as busy.
        sqlite3_busy_timeout(db_, 30000);
    }
    ~Db() { sqlite3_close(db_); }
    // A copy would close the same handle a second time.
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Each row's integer columns.
    std::vector<std::vector<int64_t>> Rows(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_));
        }
        std::vector<std::vector<int64_t>> out;
        int rc = 0;
        // The loop ends on an error as well as on the last row, so rc is kept and checked after
        // the statement is finalized; throwing first would leak it.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<int64_t> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // SQL NULL comes out as 0 here.
                row.push_back(sqlite3_column_int64(st, i));
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db_));
        }
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

Stored ReadStore(const std::filesystem::path& path) {
    Db db(path);
    Stored s;
    for (const auto& r : db.Rows("SELECT v_ticket FROM vente WHERE v_ticket NOT NULL ORDER BY v_id")) {
        s.tickets.push_back(r[0]);
    }
    // The subquery keeps a basket without lines in the result, with a count of 0.
    for (const auto& r : db.Rows("SELECT v_client, (SELECT COUNT(*) FROM vente_d WHERE vd_vid = v_id) FROM vente "
                                 "WHERE v_ticket IS NULL ORDER BY v_id")) {
        s.unfinished.push_back(Unfinished{r[0], static_cast<int>(r[1])});
    }
    // MAX without GROUP BY gives one row even for an empty table; its NULL then reads as 0.
    for (const auto& r : db.Rows("SELECT MAX(last_ticket) FROM ticket_counter")) {
        s.lastTicket = r[0];
    }
    return s;
}

std::vector<int64_t> ReceivedTickets(const testsupport::CentralServer& server) {
    std::vector<int64_t> out;
    for (const auto& sale : server.Sales()) {
        const auto& t = sale.vente["Ticket"];
        out.push_back(t.is_number_integer() ? t.get<int64_t>() : -1);
    }
    return out;
}

bool WaitUploaded(const testsupport::CentralServer& server, const std::filesystem::path& db, size_t sales,
                  std::chrono::milliseconds timeout) {
    return server.WaitFor(
        [&] {
            const auto received = ReceivedTickets(server);
            // The set counts a resent sale once: 101, 101, 102 make two sales. The database is
            // only opened once the server's count is reached.
            return std::set<int64_t>(received.begin(), received.end()).size() >= sales && ReadStore(db).tickets.empty();
        },
        timeout);
}

std::vector<int64_t> Repeated(std::vector<int64_t> numbers) {
    std::sort(numbers.begin(), numbers.end());
    std::vector<int64_t> out;
    for (size_t i = 1; i < numbers.size(); ++i) {
        // Equal numbers are neighbours after the sort, and the check of the last result keeps 101,
        // 101, 101 from being listed twice.
        if (numbers[i] == numbers[i - 1] && (out.empty() || out.back() != numbers[i])) {
            out.push_back(numbers[i]);
        }
    }
    return out;
}

}  // namespace e2e

namespace e2e {

std::vector<int64_t> Conflicting(const testsupport::CentralServer& server) {
    std::map<int64_t, std::string> seen;
    std::vector<int64_t> out;
    for (const auto& sale : server.Sales()) {
        const auto& t = sale.vente["Ticket"];
        const int64_t n = t.is_number_integer() ? t.get<int64_t>() : -1;
        auto [it, added] = seen.emplace(n, sale.body);
        // Each later body is compared with the first one seen for its number. Bodies A, B, B under
        // ticket 101 therefore list 101 twice, while A, A lists nothing.
        if (!added && it->second != sale.body) {
            out.push_back(n);
        }
    }
    return out;
}

}  // namespace e2e
