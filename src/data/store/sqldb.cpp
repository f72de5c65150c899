#include "data/store/sqldb.h"

#include <charconv>
#include <cmath>
#include <utility>

#include <sqlite3.h>

#include "support/gofmt.h"

namespace store::sql {

using support::Error;
using support::Errorf;
using support::Result;
using support::Sprintf;

namespace {

Error EngineError(std::string_view text) {
    return Error::Wrap(std::string(text), {});
}

Error EngineError(sqlite3* db, int rc) {
    if (db != nullptr && sqlite3_errcode(db) == rc) {
        return EngineError(sqlite3_errmsg(db));
    }
    return EngineError(sqlite3_errstr(rc));
}

std::string_view ColumnText(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    const int n = sqlite3_column_bytes(s, i);
    return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(n));
}

// Reads a whole text as a number, with an optional sign.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    auto [p, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && p == last && first != last;
}

// Runs a bound statement to its end.
Error StepToEnd(Stmt& st) {
    for (;;) {
        auto row = st.Step();
        if (!row) {
            return row.error();
        }
        if (!*row) {
            return {};
        }
    }
}

}  // namespace

// ---- Arg -------------------------------------------------------------------

Arg::Arg(const support::Time& t) : v_(support::FormatDB(t)) {}

// ---- Stmt ------------------------------------------------------------------

Stmt::~Stmt() {
    sqlite3_finalize(s_);
}

Stmt::Stmt(Stmt&& o) noexcept
    : s_(std::exchange(o.s_, nullptr)), db_(std::exchange(o.db_, nullptr)), sql_(std::move(o.sql_)) {}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(s_);
        s_ = std::exchange(o.s_, nullptr);
        db_ = std::exchange(o.db_, nullptr);
        sql_ = std::move(o.sql_);
    }
    return *this;
}

Error Stmt::Fail(int rc) const {
    return EngineError(db_, rc);
}

Error Stmt::Bind(int index, const Arg& value) {
    int rc = SQLITE_OK;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                rc = sqlite3_bind_null(s_, index);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                rc = sqlite3_bind_int64(s_, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                rc = sqlite3_bind_double(s_, index, v);
            } else {
                rc = sqlite3_bind_text64(s_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        },
        value.value());
    return rc == SQLITE_OK ? Error() : Fail(rc);
}

Error Stmt::Bind(std::string_view name, const Arg& value) {
    int index = 0;
    if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$')) {
        index = sqlite3_bind_parameter_index(s_, std::string(name).c_str());
    } else {
        for (const char* prefix : {":", "@", "$"}) {
            index = sqlite3_bind_parameter_index(s_, (prefix + std::string(name)).c_str());
            if (index > 0) {
                break;
            }
        }
    }
    if (index <= 0) {
        return Errorf("sql: no parameter named %q", name);
    }
    return Bind(index, value);
}

Error Stmt::BindAll(std::initializer_list<Arg> args) {
    Reset();
    sqlite3_clear_bindings(s_);
    const int want = sqlite3_bind_parameter_count(s_);
    if (static_cast<size_t>(want) != args.size()) {
        return Errorf("sql: expected %d arguments, got %d", want, args.size());
    }
    int i = 1;
    for (const Arg& a : args) {
        if (auto err = Bind(i++, a)) {
            return err;
        }
    }
    return {};
}

Error Stmt::BindAll(std::initializer_list<Named> args) {
    Reset();
    sqlite3_clear_bindings(s_);
    for (const Named& a : args) {
        if (auto err = Bind(a.name, a.value)) {
            return err;
        }
    }
    return {};
}

Result<bool> Stmt::Step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return support::Fail(Fail(rc));
}

Error Stmt::Exec(std::initializer_list<Arg> args) {
    if (auto err = BindAll(args)) {
        return err;
    }
    return StepToEnd(*this);
}

Error Stmt::Exec(std::initializer_list<Named> args) {
    if (auto err = BindAll(args)) {
        return err;
    }
    return StepToEnd(*this);
}

void Stmt::Reset() {
    sqlite3_reset(s_);
}

int Stmt::ColumnCount() const {
    return sqlite3_column_count(s_);
}

std::string_view Stmt::ColumnName(int i) const {
    const char* n = sqlite3_column_name(s_, i);
    return n == nullptr ? std::string_view() : std::string_view(n);
}

int Stmt::ColumnIndex(std::string_view name) const {
    const int n = ColumnCount();
    for (int i = 0; i < n; ++i) {
        if (ColumnName(i) == name) {
            return i;
        }
    }
    return -1;
}

bool Stmt::IsNull(int i) const {
    return sqlite3_column_type(s_, i) == SQLITE_NULL;
}

Error Stmt::Read(int i, int64_t& out) const {
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_INTEGER: out = sqlite3_column_int64(s_, i); return {};
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(s_, i);
            if (std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
                out = static_cast<int64_t>(d);
                return {};
            }
            return Errorf("converting %v to int64: invalid syntax", d);
        }
        case SQLITE_NULL: return EngineError("converting NULL to int64 is unsupported");
        default: {
            const std::string_view text = ColumnText(s_, i);
            if (ParseNumber(text, out)) {
                return {};
            }
            return Errorf("converting %q to int64: invalid syntax", text);
        }
    }
}

Error Stmt::Read(int i, double& out) const {
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_INTEGER: out = static_cast<double>(sqlite3_column_int64(s_, i)); return {};
        case SQLITE_FLOAT: out = sqlite3_column_double(s_, i); return {};
        case SQLITE_NULL: return EngineError("converting NULL to float64 is unsupported");
        default: {
            const std::string_view text = ColumnText(s_, i);
            if (ParseNumber(text, out)) {
                return {};
            }
            return Errorf("converting %q to float64: invalid syntax", text);
        }
    }
}

Error Stmt::Read(int i, bool& out) const {
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_NULL: return EngineError("converting NULL to bool is unsupported");
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            int64_t v = 0;
            if (auto err = Read(i, v)) {
                return err;
            }
            if (v == 0 || v == 1) {
                out = v == 1;
                return {};
            }
            return Errorf("converting %d to bool: invalid syntax", v);
        }
        default: {
            const std::string_view t = ColumnText(s_, i);
            if (t == "1" || t == "t" || t == "T" || t == "true" || t == "TRUE" || t == "True") {
                out = true;
                return {};
            }
            if (t == "0" || t == "f" || t == "F" || t == "false" || t == "FALSE" || t == "False") {
                out = false;
                return {};
            }
            return Errorf("converting %q to bool: invalid syntax", t);
        }
    }
}

Error Stmt::Read(int i, std::string& out) const {
    if (IsNull(i)) {
        return EngineError("converting NULL to string is unsupported");
    }
    out = std::string(ColumnText(s_, i));
    return {};
}

Error Stmt::Read(int i, support::Time& out) const {
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_NULL: return EngineError("converting NULL to time is unsupported");
        case SQLITE_INTEGER:
            out = support::Time(support::Time::Micros(std::chrono::seconds(sqlite3_column_int64(s_, i))), 0);
            return {};
        default: {
            auto t = support::ParseDB(ColumnText(s_, i));
            if (!t) {
                return t.error();
            }
            out = *t;
            return {};
        }
    }
}

Error Stmt::MissingColumn(std::string_view name) const {
    return Errorf("sql: missing destination name %s", name);
}

Error Stmt::ScanError(int i, std::string_view name, const Error& cause) const {
    return Errorf("sql: Scan error on column index %d, name %q: %w", i, name, cause);
}

// ---- Conn ------------------------------------------------------------------

Result<std::unique_ptr<Conn>> Conn::Open(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Error err = EngineError(db, rc);
        sqlite3_close_v2(db);
        return support::Fail(err);
    }
    std::unique_ptr<Conn> c(new Conn(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (auto err = c->ExecScript("PRAGMA synchronous=NORMAL")) {
        return support::Fail(err);
    }
    return c;
}

Conn::~Conn() {
    sqlite3_close_v2(db_);
}

Error Conn::Close() {
    const int rc = sqlite3_close_v2(std::exchange(db_, nullptr));
    return rc == SQLITE_OK ? Error() : EngineError(sqlite3_errstr(rc));
}

Result<Stmt> Conn::Prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        return support::Fail(EngineError(db_, rc));
    }
    if (s == nullptr) {
        return support::Fail(EngineError("sql: empty statement"));
    }
    return Stmt(s, db_, std::string(sql));
}

Error Conn::ExecScript(std::string_view script) {
    char* msg = nullptr;
    const std::string text(script);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) {
        return {};
    }
    Error err = msg != nullptr ? EngineError(msg) : EngineError(db_, rc);
    sqlite3_free(msg);
    return err;
}

Error Conn::Exec(std::string_view sql, std::initializer_list<Arg> args) {
    auto st = Prepare(sql);
    if (!st) {
        return st.error();
    }
    return st->Exec(args);
}

Error Conn::Exec(std::string_view sql, std::initializer_list<Named> args) {
    auto st = Prepare(sql);
    if (!st) {
        return st.error();
    }
    return st->Exec(args);
}

int64_t Conn::LastInsertRowID() const {
    return sqlite3_last_insert_rowid(db_);
}

int64_t Conn::Changes() const {
    return sqlite3_changes64(db_);
}

bool Conn::InTransaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

Error Conn::LastError() const {
    return EngineError(sqlite3_errmsg(db_));
}

// ---- Lease -----------------------------------------------------------------

Lease::~Lease() {
    Release();
}

Lease& Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        Release();
        db_ = std::move(o.db_);
        conn_ = std::move(o.conn_);
    }
    return *this;
}

void Lease::Release() {
    if (conn_ && db_) {
        db_->Give(std::move(conn_));
    }
    conn_.reset();
    db_.reset();
}

// ---- Tx --------------------------------------------------------------------

Tx::~Tx() {
    if (!ended_ && lease_) {
        End(EngineError("sql: transaction abandoned"));
    }
}

Error Tx::End(const Error& step) {
    ended_ = true;
    std::vector<Error> errs;
    bool rollback = static_cast<bool>(step);
    if (step) {
        errs.push_back(step);
    } else if (auto err = lease_->ExecScript("COMMIT")) {
        errs.push_back(err);
        rollback = true;
    }
    // A failed statement may already have ended the transaction.
    if (rollback && lease_->InTransaction()) {
        if (auto err = lease_->ExecScript("ROLLBACK")) {
            errs.push_back(err);
        }
    }
    return support::Join(errs);
}

// ---- DB --------------------------------------------------------------------

std::shared_ptr<DB> DB::Open(std::string path) {
    return std::shared_ptr<DB>(new DB(std::move(path)));
}

DB::~DB() {
    for (auto& c : idle_) {
        c->Close();
    }
}

Error DB::Close() {
    std::vector<std::unique_ptr<Conn>> idle;
    {
        std::lock_guard lk(mu_);
        closed_ = true;
        idle.swap(idle_);
    }
    std::vector<Error> errs;
    for (auto& c : idle) {
        errs.push_back(c->Close());
    }
    return support::Join(errs);
}

bool DB::closed() const {
    std::lock_guard lk(mu_);
    return closed_;
}

Result<Lease> DB::Acquire() {
    {
        std::lock_guard lk(mu_);
        if (closed_) {
            return support::Fail(ErrClosed);
        }
        if (!idle_.empty()) {
            std::unique_ptr<Conn> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(shared_from_this(), std::move(c));
        }
    }
    auto c = Conn::Open(path_);
    if (!c) {
        return support::Fail(c.error());
    }
    return Lease(shared_from_this(), std::move(*c));
}

void DB::Give(std::unique_ptr<Conn> conn) {
    if (conn->InTransaction()) {
        conn->ExecScript("ROLLBACK");
    }
    {
        std::lock_guard lk(mu_);
        if (!closed_ && idle_.size() < kMaxIdle) {
            idle_.push_back(std::move(conn));
            return;
        }
    }
    conn->Close();
}

Result<Tx> DB::Begin() {
    auto c = Acquire();
    if (!c) {
        return support::Fail(c.error());
    }
    if (auto err = (*c)->ExecScript("BEGIN IMMEDIATE")) {
        return support::Fail(err);
    }
    return Tx(std::move(*c));
}

Error DB::ExecScript(std::string_view script) {
    auto c = Acquire();
    if (!c) {
        return c.error();
    }
    return (*c)->ExecScript(script);
}

Error DB::Exec(std::string_view sql, std::initializer_list<Arg> args) {
    auto c = Acquire();
    if (!c) {
        return c.error();
    }
    return (*c)->Exec(sql, args);
}

Error DB::Exec(std::string_view sql, std::initializer_list<Named> args) {
    auto c = Acquire();
    if (!c) {
        return c.error();
    }
    return (*c)->Exec(sql, args);
}

}  // namespace store::sql
