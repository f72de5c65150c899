/*
 * Wraps SQLite for the store: compiled statements, connections, a pool of them, write transactions
 * and a backup of the file. DB lends out a connection as a Lease, which hands it back when it
 * ends; Begin adds the writer's turn and makes a Tx. The turn is one WriterTurn shared by the
 * pool's connections, so their writers can queue there instead of on SQLite's file lock. A write
 * transaction keeps one order: take the turn, BEGIN IMMEDIATE, work, COMMIT or ROLLBACK, give the
 * turn. A statement is bound, stepped and read by column, then reset so that it stops reading the
 * file.
 */
#include "data/store/sqldb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <thread>
#include <utility>

#include <sqlite3.h>

#include "support/files.h"
#include "support/gofmt.h"
#include "support/log.h"
#include "support/utf8.h"

namespace store::sql {

using support::Error;
using support::Errorf;
using support::Result;
using support::Sprintf;

namespace {

Error EngineError(std::string_view text) {
    return Error::Wrap(std::string(text), {});
}

// The kind of failure a result code names, or none. A disk failure says more
// through the system's error number, when there is one: a full disk comes back
// from some writes as a mere I/O error.
Error Kind(int rc, int sysErrno = 0) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
    // 0xff is 10, SQLITE_IOERR. The system error is looked at first, because the second switch
    // would turn a full disk into ErrIO.
    if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN) {
        switch (sysErrno) {
            case ENOSPC:
            case EDQUOT: return ErrFull;
            case EROFS: return ErrReadOnly;
            default: break;
        }
    }
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return ErrDamaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return ErrBusy;
        case SQLITE_FULL: return ErrFull;
        case SQLITE_READONLY: return ErrReadOnly;
        case SQLITE_IOERR: return ErrIO;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: return ErrCantOpen;
        default: return {};
    }
}

// The engine's text for a failed call, wrapping the kind of failure.
Error EngineError(std::string_view text, int rc, sqlite3* db = nullptr) {
    // Without a connection there is no system error number to ask for, and 0 matches no case in
    // Kind. A code without a kind leaves the error wrapping nothing.
    Error kind = Kind(rc, db != nullptr ? sqlite3_system_errno(db) : 0);
    return Error::Wrap(std::string(text), kind ? std::vector<Error>{kind} : std::vector<Error>{});
}

// A connection's message belongs to its latest call, so it is taken only while the connection
// still reports rc. Otherwise, or with a null db, the generic text for rc is used.
Error EngineError(sqlite3* db, int rc) {
    if (db != nullptr && sqlite3_errcode(db) == rc) {
        return EngineError(sqlite3_errmsg(db), rc, db);
    }
    return EngineError(sqlite3_errstr(rc), rc, db);
}

std::string_view ColumnText(sqlite3_stmt* s, int i) {
    // The text is fetched before its length: this call may convert the value, and
    // sqlite3_column_bytes then counts the converted form. The view points into SQLite's memory
    // and ends with the next step or reset.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    const int n = sqlite3_column_bytes(s, i);
    return p == nullptr ? std::string_view() : std::string_view(p, static_cast<size_t>(n));
}

// Reads a whole text as a number, with an optional sign.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars accepts a minus sign but not a plus, so a plus is stepped over first.
    if (first != last && *first == '+') {
        ++first;
    }
    auto [p, ec] = std::from_chars(first, last, out);
    // The whole text must be used: "12" gives 12, while "12x" stops at the x and fails, with 12
    // already in out. Empty text and values beyond T's range fail too.
    return ec == std::errc() && p == last && first != last;
}

// Runs a bound statement to its end.
Error StepToEnd(Stmt& st) {
    // Rows are dropped, but the loop must pass them: a statement left on a row is still running,
    // and outside a transaction its change is not yet committed.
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

// Creates the file with kFileMode when it is missing, so that SQLite (which
// gives its log, index and journal the database's mode) never makes any of them
// more readable, and
// takes group and other access away from a file made before.
void PrepareFile(const std::string& path) {
    // These names are not plain paths to SQLite; opening them here would create a file with that
    // literal name.
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) {
        return;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return;  // SQLite gives its own message for a file it cannot open
    }
    struct stat st {};
    // kFileMode counts only when open creates the file, so an existing one is narrowed here: 0644
    // has bits under the 077 mask and becomes 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        ::fchmod(fd, st.st_mode & 0700);
    }
    ::close(fd);
}

Error SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return support::files::ErrnoError("open", path, errno);
    }
    Error err;
    if (::fsync(fd) != 0) {
        // The error is built before close, which may change errno.
        err = support::files::ErrnoError("fsync", path, errno);
    }
    ::close(fd);
    return err;
}

// Whole-year range of the dates the store reads: 0001-01-01 to 9999-12-31.
constexpr int64_t kMinUnixSeconds = -62135596800;
// Both bounds still fit in an int64_t as microseconds: this one becomes about 2.5e17, against a
// limit of about 9.2e18.
constexpr int64_t kMaxUnixSeconds = 253402300799;

}  // namespace

// Tries a cut at each semicolon and keeps it only if SQLite finds the piece complete, so
// semicolons in strings, comments and trigger bodies do not split. In "INSERT INTO t VALUES(';');"
// the first one leaves an open quote and is passed over; the second ends the statement. The
// results are views, so the script's text must outlive them.
std::vector<std::string_view> SplitStatements(std::string_view script) {
    std::vector<std::string_view> out;
    size_t start = 0;
    std::string pending;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != ';') {
            continue;
        }
        // sqlite3_complete needs NUL-terminated text, which a view into the script is not.
        pending.assign(script.substr(start, i + 1 - start));
        if (sqlite3_complete(pending.c_str()) != 0) {
            out.push_back(script.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    const std::string_view rest = script.substr(start);
    // A last statement without its semicolon is kept; trailing white space is not.
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        out.push_back(rest);
    }
    return out;
}

// A companion that does not exist is no error. The first real failure ends the loop and leaves the
// remaining suffixes untried.
Error RemoveCompanions(const std::string& file) {
    for (const char* suffix : kCompanionSuffixes) {
        const std::string path = file + suffix;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return support::files::ErrnoError("remove", path, errno);
        }
    }
    return {};
}

// Replaces dst with a copy made through SQLite's backup interface, which goes through SQLite's
// locks as a plain file copy would not. The old dst is removed first, so dst must not name the
// source. Once the new file exists, a failure removes it again, so no partial copy is left to be
// taken for a whole one.
Error Backup(const std::string& src, const std::string& dst) {
    auto fail = [&](const Error& cause) { return Errorf("copie de la base de données %s : %w", src, cause); };
    if (::unlink(dst.c_str()) != 0 && errno != ENOENT) {
        return fail(support::files::ErrnoError("remove", dst, errno));
    }
    // A log or journal left under the copy's name would be read into it.
    if (auto err = RemoveCompanions(dst)) {
        return fail(err);
    }
    // O_EXCL makes sure the file is new and so gets kFileMode. SQLite opens it below without
    // SQLITE_OPEN_CREATE and keeps that mode.
    const int fd = ::open(dst.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return fail(support::files::ErrnoError("open", dst, errno));
    }
    ::close(fd);
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    Error err;
    // Read-write, so that a hot journal left by a crash is rolled back, or the
    // write-ahead log recovered, before the copy is read (a read-only
    // connection could not). The copy reads the committed state of the file and
    // its log together.
    int rc = sqlite3_open_v2(src.c_str(), &from, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A failed open may still hand back a handle; it supplies the message here and is closed
    // further down.
    if (rc != SQLITE_OK) {
        err = EngineError(from, rc);
    } else {
        sqlite3_busy_timeout(from, kBusyTimeoutMs);
        rc = sqlite3_open_v2(dst.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            err = EngineError(to, rc);
        }
    }
    if (!err) {
        sqlite3_exec(to, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
        if (b == nullptr) {
            // sqlite3_backup_init leaves its error on the destination connection, not on the
            // source.
            err = EngineError(to, sqlite3_errcode(to));
        } else {
            // A writer of the source holds its lock for a while: try again
            // until the busy time-out has passed.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
            for (;;) {
                // -1 copies all remaining pages in one step, so the copy shows a single state of
                // the source. BUSY and LOCKED leave the backup usable, and the step can simply be
                // repeated; other failures end it.
                rc = sqlite3_backup_step(b, -1);
                if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                break;
            }
            const int frc = sqlite3_backup_finish(b);
            // The step's code is examined first because it names the original failure; frc counts
            // only when the step itself reached its end.
            if (rc != SQLITE_DONE) {
                err = EngineError(sqlite3_errstr(rc), rc);
            } else if (frc != SQLITE_OK) {
                err = EngineError(to, frc);
            }
        }
    }
    sqlite3_close_v2(from);
    // The result of closing the copy matters because the copy was written; the source's is
    // ignored. An earlier error is kept as the more telling one.
    if (to != nullptr && sqlite3_close_v2(to) != SQLITE_OK && !err) {
        err = EngineError("sql: closing the copy failed");
    }
    // Syncing comes after the close, once SQLite has finished writing, so that success is reported
    // only when the copy's content has been flushed.
    if (!err) {
        err = SyncPath(dst, O_RDONLY);
    }
    // The copy was written on the rollback journal and closed: it is whole
    // in its one file.
    if (auto rm = RemoveCompanions(dst); rm && !err) {
        err = rm;
    }
    if (err) {
        ::unlink(dst.c_str());
        return fail(err);
    }
    return {};
}

// ---- Arg -------------------------------------------------------------------

Arg::Arg(const support::Time& t) : v_(support::FormatDB(t)) {}

// ---- WriterTurn ------------------------------------------------------------

bool WriterTurn::Take(std::chrono::milliseconds wait) {
    // The owning thread may take the turn again without waiting: depth_ counts its takes, and the
    // turn is free only after as many Give calls.
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(mu_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    if (depth_ > 0) {
        // The count tells Waiting and GiveWay that giving way would serve someone. It must fall
        // again on success and on time-out alike, or a holder would give way to nobody.
        ++waiting_;
        // The time spent behind a patient holder is not counted.
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (depth_ > 0) {
            // Behind a patient holder the wait has no limit, and the deadline starts afresh
            // afterwards: with a wait of 100 ms and a patient holder of 10 s, the caller still has
            // 100 ms once that holder has gone.
            if (patient_) {
                free_.wait(lk, [&] { return depth_ == 0 || !patient_; });
                deadline = std::chrono::steady_clock::now() + wait;
                continue;
            }
            // The predicate also wakes for patient_, which sends the loop back to the unlimited
            // wait. A false result means the time ran out behind an ordinary holder.
            if (!free_.wait_until(lk, deadline, [&] { return depth_ == 0 || patient_; }) && depth_ > 0) {
                break;
            }
        }
        --waiting_;
        if (depth_ > 0) {
            // A holder giving way may be waiting for this writer.
            lk.unlock();
            free_.notify_all();
            return false;
        }
    }
    owner_ = me;
    depth_ = 1;
    patient_ = false;
    ++takes_;
    return true;
}

// Marks the holder as patient only at depth 1, so a nested call does not change the terms of the
// outer one. Waiters are not notified: one whose deadline passes tests patient_ again in its
// predicate and then waits on without limit.
bool WriterTurn::TakePatient(std::chrono::milliseconds wait) {
    if (!Take(wait)) {
        return false;
    }
    std::lock_guard lk(mu_);
    if (depth_ == 1) {
        patient_ = true;
    }
    return true;
}

// An inner Give only lowers the count: from depth 2 the first call leaves 1 and returns, the
// second frees the turn. At depth 0 nothing happens.
void WriterTurn::Give() {
    {
        std::lock_guard lk(mu_);
        if (depth_ == 0 || --depth_ > 0) {
            return;
        }
        owner_ = std::thread::id();
        patient_ = false;
    }
    // Waiters and a holder giving way wait for different things: all look.
    free_.notify_all();
}

// The number may change as soon as the lock is released, so it is only a hint; GiveWay tests
// waiting_ again under its own lock.
int WriterTurn::Waiting() const {
    std::lock_guard lk(mu_);
    return waiting_;
}

// Frees the turn, lets a waiting writer have it, then takes it back. The result says whether the
// caller holds the turn on return; after false it must not call Give. A nested holder (depth 2)
// keeps the turn and gets true, since its outer work relies on it.
bool WriterTurn::GiveWay(std::chrono::milliseconds wait) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(mu_);
    if (depth_ != 1 || owner_ != me || waiting_ == 0) {
        return depth_ > 0 && owner_ == me;
    }
    // depth_ is 0 right after the release, so it cannot show that another writer has had the turn;
    // a changed takes_ can.
    const uint64_t before = takes_;
    owner_ = std::thread::id();
    depth_ = 0;
    free_.notify_all();
    // waiting_ == 0 covers waiters that timed out without taking the turn. Take notifies in that
    // case, so this wait ends early instead of running to its limit.
    if (!free_.wait_for(lk, wait, [&] { return depth_ == 0 && (takes_ != before || waiting_ == 0); })) {
        return false;
    }
    owner_ = me;
    depth_ = 1;
    // Taking the turn back counts as a take, so another thread still inside GiveWay sees that the
    // turn has moved on.
    ++takes_;
    return true;
}

// ---- Stmt ------------------------------------------------------------------

namespace {

// A statement that changes the file: not a read, a transaction statement or a
// pragma (which sets the connection's own state).
bool WritesFile(sqlite3_stmt* s, std::string_view sql) {
    if (sqlite3_stmt_readonly(s) != 0) {
        return false;
    }
    const size_t start = sql.find_first_not_of(" \t\r\n");
    const std::string_view head = start == std::string_view::npos ? std::string_view() : sql.substr(start, 6);
    return !(head.size() == 6 && support::utf8::EqualFold(head, "PRAGMA"));
}

// Statements are numbered from 1 in the order they are made.
uint64_t NextStmtID() {
    // The counter is atomic because threads may prepare statements at once; relaxed order is
    // enough, as only uniqueness matters. 0 is left for moved-from statements.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

// Takes ownership of s. turn_ is kept only for a statement that writes, and a null turn_ is how
// Run knows it need not queue. The test reads sql_, as the parameter has already been moved from.
Stmt::Stmt(sqlite3_stmt* s, sqlite3* db, std::string sql, WriterTurn* turn)
    : s_(s),
      db_(db),
      id_(NextStmtID()),
      sql_(std::move(sql)),
      turn_(turn != nullptr && WritesFile(s, sql_) ? turn : nullptr) {}

// Runs the bound statement to its end, holding the writer's turn when it writes on its own. With
// autocommit off a transaction is open, and a Tx took the turn before opening it.
Error Stmt::Run() {
    if (turn_ == nullptr || sqlite3_get_autocommit(db_) == 0) {
        return StepToEnd(*this);
    }
    if (!turn_->Take(std::chrono::milliseconds(kBusyTimeoutMs))) {
        return EngineError(sqlite3_errstr(SQLITE_BUSY));
    }
    // Outside a transaction the statement commits as it ends.
    Error err = StepToEnd(*this);
    turn_->Give();
    return err;
}

// Finalizing a null handle does nothing, so a moved-from statement can be destroyed.
Stmt::~Stmt() {
    sqlite3_finalize(s_);
}

// The source is left empty: a null handle that is not finalized twice, id 0, and params_ back to
// -1, meaning not yet counted.
Stmt::Stmt(Stmt&& o) noexcept
    : s_(std::exchange(o.s_, nullptr)),
      db_(std::exchange(o.db_, nullptr)),
      id_(std::exchange(o.id_, 0)),
      sql_(std::move(o.sql_)),
      turn_(std::exchange(o.turn_, nullptr)),
      params_(std::exchange(o.params_, -1)),
      stepped_(std::exchange(o.stepped_, false)),
      names_(std::move(o.names_)),
      next_(std::exchange(o.next_, 0)),
      scanNames_(std::move(o.scanNames_)),
      scanPos_(std::move(o.scanPos_)) {}

// The old handle is finalized before it is replaced. The self-assignment test matters, as
// finalizing would destroy the very handle being moved.
Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(s_);
        s_ = std::exchange(o.s_, nullptr);
        db_ = std::exchange(o.db_, nullptr);
        id_ = std::exchange(o.id_, 0);
        sql_ = std::move(o.sql_);
        turn_ = std::exchange(o.turn_, nullptr);
        params_ = std::exchange(o.params_, -1);
        stepped_ = std::exchange(o.stepped_, false);
        names_ = std::move(o.names_);
        next_ = std::exchange(o.next_, 0);
        scanNames_ = std::move(o.scanNames_);
        scanPos_ = std::move(o.scanPos_);
    }
    return *this;
}

Error Stmt::Fail(int rc) const {
    return EngineError(db_, rc);
}

// Parameter indexes start at 1. The variant's type picks the SQLite storage class; what is neither
// empty, an integer nor a double goes in as UTF-8 text.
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
                // SQLITE_TRANSIENT makes SQLite copy the text, because the Arg may be a temporary
                // that is gone before the statement is stepped.
                rc = sqlite3_bind_text64(s_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        },
        value.value());
    return rc == SQLITE_OK ? Error() : Fail(rc);
}

// SQLite's parameter names include their prefix. A name that carries one is looked up as it is; a
// bare "id" is tried as ":id", "@id" and "$id", and the first match wins. Index 0 means not found.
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

// A negative params_ means not asked yet. The number is fixed by the SQL text, so one call is
// enough.
int Stmt::ParamCount() const {
    if (params_ < 0) {
        params_ = sqlite3_bind_parameter_count(s_);
    }
    return params_;
}

Error Stmt::ArgCountError(size_t got) const {
    return Errorf("sql: expected %d arguments, got %d", ParamCount(), got);
}

// The BindValue overloads return SQLite's raw code, not an Error, and do not reset the statement;
// it must be reset before they are called.
int Stmt::BindValue(int i, int64_t v) {
    return sqlite3_bind_int64(s_, i, v);
}

int Stmt::BindValue(int i, double v) {
    return sqlite3_bind_double(s_, i, v);
}

int Stmt::BindValue(int i, bool v) {
    // Stored as integer 0 or 1, the only integers that reading a bool accepts.
    return sqlite3_bind_int(s_, i, v ? 1 : 0);
}

// SQLITE_STATIC makes no copy: the caller's bytes must stay alive and unchanged until the
// parameter is bound again or the statement is finished with.
int Stmt::BindValue(int i, std::string_view v) {
    return sqlite3_bind_text64(s_, i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// The text lies in a local buffer, so unlike the string_view overload this one must let SQLite
// copy it.
int Stmt::BindValue(int i, const support::Time& v) {
    char text[support::kFormatDBMax];
    const size_t n = support::FormatDBTo(v, text);
    return sqlite3_bind_text64(s_, i, text, n, SQLITE_TRANSIENT, SQLITE_UTF8);
}

int Stmt::BindNull(int i) {
    return sqlite3_bind_null(s_, i);
}

// The reset comes first because SQLite refuses to bind a statement that is still being stepped.
// With a wrong number of arguments the old bindings are cleared, so that a later run cannot use
// them.
Error Stmt::BindAll(std::initializer_list<Arg> args) {
    Reset();
    // Every parameter is bound below: no earlier value stays.
    if (static_cast<size_t>(ParamCount()) != args.size()) {
        sqlite3_clear_bindings(s_);
        return ArgCountError(args.size());
    }
    int i = 1;
    for (const Arg& a : args) {
        if (auto err = Bind(i++, a)) {
            return err;
        }
    }
    return {};
}

// Bindings are cleared first because the list may leave parameters out; those then read as NULL
// instead of keeping the last call's values.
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

// Gives true on a row and false at the end. stepped_ is set before the call so that a failed step
// is reset too, and next_ goes back to 0 so that FindColumn starts each row from the first column.
Result<bool> Stmt::Step() {
    stepped_ = true;
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) {
        next_ = 0;
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    return support::Fail(Fail(rc));
}

// The statement is not reset afterwards: the next BindAll does it, or the CachedStmt that lent it.
Error Stmt::Exec(std::initializer_list<Arg> args) {
    if (auto err = BindAll(args)) {
        return err;
    }
    return Run();
}

Error Stmt::Exec(std::initializer_list<Named> args) {
    if (auto err = BindAll(args)) {
        return err;
    }
    return Run();
}

void Stmt::Reset() {
    // A statement not stepped since its last reset has nothing to reset.
    if (stepped_) {
        sqlite3_reset(s_);
        stepped_ = false;
    }
}

int Stmt::ColumnCount() const {
    return sqlite3_column_count(s_);
}

std::string_view Stmt::ColumnName(int i) const {
    const char* n = sqlite3_column_name(s_, i);
    return n == nullptr ? std::string_view() : std::string_view(n);
}

// The names are copied, since SQLite's own pointers may end when the statement is recompiled. An
// equal count is taken to mean that they are loaded.
void Stmt::LoadNames() const {
    const int n = ColumnCount();
    if (names_.size() == static_cast<size_t>(n)) {
        return;
    }
    names_.clear();
    for (int i = 0; i < n; ++i) {
        names_.emplace_back(ColumnName(i));
    }
}

// Gives the first column of that name, or -1; the comparison is case-sensitive.
int Stmt::ColumnIndex(std::string_view name) const {
    LoadNames();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Looks first at the column after the last one found, which makes reading in order cheap and tells
// columns of the same name apart. With columns id, name, id, asking for id, name, id gives 0, 1,
// 2, where ColumnIndex would give 0 for both ids.
int Stmt::FindColumn(std::string_view name) const {
    LoadNames();
    if (next_ < names_.size() && names_[next_] == name) {
        return static_cast<int>(next_++);
    }
    const int i = ColumnIndex(name);
    if (i >= 0) {
        next_ = static_cast<size_t>(i) + 1;
    }
    return i;
}

bool Stmt::IsNull(int i) const {
    return sqlite3_column_type(s_, i) == SQLITE_NULL;
}

// Accepts an integer, a whole float or text that is entirely a number: 3.0 and "3" give 3, while
// 3.5 and NULL are errors.
Error Stmt::Read(int i, int64_t& out) const {
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_INTEGER: out = sqlite3_column_int64(s_, i); return {};
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(s_, i);
            // The bounds stay just inside the int64_t range (about 9.22e18), because converting a
            // double beyond it is undefined in C++.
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

// Numbers go through the int64_t overload, so 1.0 is true and 0.5 fails there. Text must be one of
// the listed spellings; "yes" is an error.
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
    // Only NULL (or a failed allocation, which reads as NULL) gives no text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
    if (p == nullptr) {
        return EngineError("converting NULL to string is unsupported");
    }
    // The length is asked for after the text, and it keeps NUL bytes inside the value.
    out.assign(p, static_cast<size_t>(sqlite3_column_bytes(s_, i)));
    return {};
}

Error Stmt::Read(int i, support::Time& out) const {
    switch (sqlite3_column_type(s_, i)) {
        case SQLITE_NULL: return EngineError("converting NULL to time is unsupported");
        case SQLITE_INTEGER: {
            // Seconds since 1970; a value beyond the years 1 to 9999 (a damaged
            // or foreign file) would overflow the conversion to microseconds.
            const int64_t secs = sqlite3_column_int64(s_, i);
            // Both ends are included: 253402300799 is accepted, 253402300800 is refused.
            if (secs < kMinUnixSeconds || secs > kMaxUnixSeconds) {
                return Errorf("converting %d to time: out of range", secs);
            }
            out = support::Time(support::Time::Micros(std::chrono::seconds(secs)), 0);
            return {};
        }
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

// The ReadCommon overloads take the usual storage classes and answer false for others, without
// building an error; Read holds the wider conversions and the messages. Here false leaves out
// unchanged.
bool Stmt::ReadCommon(int i, int64_t& out) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    if (sqlite3_value_type(v) != SQLITE_INTEGER) {
        return false;
    }
    out = sqlite3_value_int64(v);
    return true;
}

bool Stmt::ReadCommon(int i, double& out) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    switch (sqlite3_value_type(v)) {
        case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
        case SQLITE_INTEGER: out = static_cast<double>(sqlite3_value_int64(v)); return true;
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            // Text that SQLite could not supply and text that is not wholly a number both give
            // false.
            return p != nullptr && ParseNumber(std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))), out);
        }
        default: return false;
    }
}

bool Stmt::ReadCommon(int i, bool& out) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    if (sqlite3_value_type(v) != SQLITE_INTEGER) {
        return false;
    }
    const int64_t n = sqlite3_value_int64(v);
    // Integers other than 0 and 1 are refused, as in Read.
    if (n != 0 && n != 1) {
        return false;
    }
    out = n == 1;
    return true;
}

// SQLite converts numbers to text here, so false means NULL or a failed conversion.
bool Stmt::ReadCommon(int i, std::string& out) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (p == nullptr) {
        return false;
    }
    out.assign(p, static_cast<size_t>(sqlite3_value_bytes(v)));
    return true;
}

// Takes only text; a time stored as integer seconds gives false, and it is Read that converts it.
bool Stmt::ReadCommon(int i, support::Time& out) const {
    sqlite3_value* v = sqlite3_column_value(s_, i);
    if (sqlite3_value_type(v) != SQLITE_TEXT) {
        return false;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (p == nullptr) {
        return false;
    }
    auto t = support::ParseDB(std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))));
    if (!t) {
        return false;
    }
    out = *t;
    return true;
}

// Finds the columns for a list of names and remembers them, so later rows with the same names in
// the same order skip the lookup. The pointer lasts until a call with other names or until the
// statement goes; null means that a name is missing.
const int* Stmt::Positions(const std::string_view* names, size_t n) const {
    if (scanNames_.size() == n && scanPos_.size() == n) {
        bool same = true;
        for (size_t k = 0; k < n && same; ++k) {
            same = scanNames_[k] == names[k];
        }
        if (same) {
            return scanPos_.data();
        }
    }
    scanNames_.clear();
    scanPos_.clear();
    for (size_t k = 0; k < n; ++k) {
        const int i = FindColumn(names[k]);
        if (i < 0) {
            // A partial list is dropped, so that it cannot match a later, shorter request.
            scanNames_.clear();
            scanPos_.clear();
            return nullptr;
        }
        scanNames_.emplace_back(names[k]);
        scanPos_.push_back(i);
    }
    return scanPos_.data();
}

// Does the same lookup as Positions without remembering it, writing into the caller's array, which
// must have room for n entries.
Error Stmt::FindColumns(const std::string_view* names, size_t n, int* pos) const {
    for (size_t k = 0; k < n; ++k) {
        pos[k] = FindColumn(names[k]);
        if (pos[k] < 0) {
            return MissingColumn(names, n);
        }
    }
    return {};
}

// Searches again with ColumnIndex, which leaves next_ alone, to name the first column that is
// really absent.
Error Stmt::MissingColumn(const std::string_view* names, size_t n) const {
    for (size_t k = 0; k < n; ++k) {
        if (ColumnIndex(names[k]) < 0) {
            return Errorf("sql: missing destination name %s", names[k]);
        }
    }
    return Errorf("sql: missing destination name %s", std::string_view());
}

Error Stmt::ScanError(int i, std::string_view name, const Error& cause) const {
    return Errorf("sql: Scan error on column index %d, name %q: %w", i, name, cause);
}

// ---- CachedStmt ------------------------------------------------------------

CachedStmt::~CachedStmt() {
    Done();
}

// The source loses its pointers, so its Done cannot clear the in-use flag while the new holder
// still works with the statement.
CachedStmt::CachedStmt(CachedStmt&& o) noexcept
    : st_(std::exchange(o.st_, nullptr)), inUse_(std::exchange(o.inUse_, nullptr)), own_(std::move(o.own_)) {}

CachedStmt& CachedStmt::operator=(CachedStmt&& o) noexcept {
    if (this != &o) {
        Done();
        st_ = std::exchange(o.st_, nullptr);
        inUse_ = std::exchange(o.inUse_, nullptr);
        own_ = std::move(o.own_);
    }
    return *this;
}

// A borrowed statement is reset before its flag is cleared, so the cache gets it back ready to
// bind. One that is owned is finalized by own_.reset() instead. The pointers end null, so a second
// call does nothing.
void CachedStmt::Done() {
    if (st_ != nullptr && !own_) {
        // Reset ends the statement's read of the file (and its lock).
        st_->Reset();
    }
    if (inUse_ != nullptr) {
        *inUse_ = false;
    }
    st_ = nullptr;
    inUse_ = nullptr;
    own_.reset();
}

// ---- Conn ------------------------------------------------------------------

Result<std::unique_ptr<Conn>> Conn::Open(const std::string& path) {
    // This must come before SQLite opens the path, or SQLite would create a missing file with its
    // own default mode.
    PrepareFile(path);
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before the close, since it belongs to the handle, which can exist
        // even after a failed open.
        Error err = EngineError(db, rc);
        sqlite3_close_v2(db);
        return support::Fail(err);
    }
    std::unique_ptr<Conn> c(new Conn(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The write-ahead log makes a commit one append and one sync of the log;
    // with synchronous FULL that sync happens before COMMIT returns, so every
    // committed write survives a power cut. The mode is kept by the file: the
    // statement only converts a file still on the rollback journal (an
    // in-memory database stays on its own journal).
    if (auto err = c->ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL")) {
        return support::Fail(err);
    }
    return c;
}

Conn::~Conn() {
    DropCache();
    sqlite3_close_v2(db_);
}

// Finalizes the kept statements ahead of the connection. A CachedStmt points into cache_, so none
// may still be in use at this point.
void Conn::DropCache() {
    cache_.clear();
    begin_.reset();
    commit_.reset();
}

// db_ becomes null, and SQLite accepts closing a null handle, so a second Close or the destructor
// after it does nothing.
Error Conn::Close() {
    DropCache();
    const int rc = sqlite3_close_v2(std::exchange(db_, nullptr));
    return rc == SQLITE_OK ? Error() : EngineError(sqlite3_errstr(rc), rc);
}

// Compiles the first statement of sql; no tail is asked for, so text after it is ignored. The Stmt
// gets the connection's turn at this moment, so turn_ must be set before anything that writes is
// prepared.
Result<Stmt> Conn::Prepare(std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        return support::Fail(EngineError(db_, rc));
    }
    if (s == nullptr) {
        // Text of only white space or comments compiles without error to no statement at all.
        return support::Fail(EngineError("sql: empty statement"));
    }
    return Stmt(s, db_, std::string(sql), turn_.get());
}

// Lends a kept statement for sql and marks it in use until the CachedStmt ends. Two holders of one
// statement would reset and rebind it under each other, hence the private copy for a nested use.
Result<CachedStmt> Conn::Cached(std::string_view sql) {
    CachedStmt out;
    auto it = cache_.find(sql);
    if (it != cache_.end() && it->second.inUse) {
        // Already in use further up the caller's stack: this use gets its own.
        auto st = Prepare(sql);
        if (!st) {
            return support::Fail(st.error());
        }
        out.own_ = std::make_unique<Stmt>(std::move(*st));
        out.st_ = out.own_.get();
        return out;
    }
    if (it == cache_.end()) {
        auto st = Prepare(sql);
        if (!st) {
            return support::Fail(st.error());
        }
        // A full cache drops all its idle entries at once. Those in use must stay, as a CachedStmt
        // points to them, so the cache may exceed kMaxCached for a time.
        if (cache_.size() >= kMaxCached) {
            std::erase_if(cache_, [](const auto& e) { return !e.second.inUse; });
        }
        it = cache_.emplace(std::string(sql), CacheEntry{std::make_unique<Stmt>(std::move(*st)), false}).first;
    }
    it->second.inUse = true;
    out.st_ = it->second.stmt.get();
    out.inUse_ = &it->second.inUse;
    return out;
}

// Compiles sql into slot on first use and keeps it there. The reset follows failure as well as
// success, so the statement can run again.
Error Conn::RunKept(std::unique_ptr<Stmt>& slot, std::string_view sql) {
    if (!slot) {
        auto st = Prepare(sql);
        if (!st) {
            return st.error();
        }
        slot = std::make_unique<Stmt>(std::move(*st));
    }
    Error err = slot->Run();
    slot->Reset();
    return err;
}

// A plain BEGIN takes no lock yet; the view of the file is fixed at the first read. It does not
// count as writing, so no writer's turn is taken.
Error Conn::BeginRead() {
    return RunKept(begin_, "BEGIN");
}

// Ends a read with COMMIT even when step failed, as a read has nothing to undo. If no transaction
// is open any more, only step is returned.
Error Conn::EndRead(const Error& step) {
    if (!InTransaction()) {
        return step;
    }
    Error end = RunKept(commit_, "COMMIT");
    // A failed COMMIT can leave the transaction open, and its view of the file with it, so it is
    // rolled back.
    if (end && InTransaction()) {
        end = support::Join({end, ExecScript("ROLLBACK")});
    }
    if (!step && !end) {
        return {};
    }
    return support::Join({step, end});
}

// Runs the statements in order and stops at the first failure; outside a transaction those before
// it stay done. No writer's turn is taken here: Begin and Tx already hold it when they call.
Error Conn::ExecScript(std::string_view script) {
    char* msg = nullptr;
    const std::string text(script);
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
    if (rc == SQLITE_OK) {
        return {};
    }
    Error err = msg != nullptr ? EngineError(msg, rc, db_) : EngineError(db_, rc);
    // The message is SQLite's memory, so it is freed only after err has copied its text; freeing
    // null does nothing.
    sqlite3_free(msg);
    return err;
}

Error Conn::Exec(std::string_view sql, std::initializer_list<Arg> args) {
    auto st = Cached(sql);
    if (!st) {
        return st.error();
    }
    // The result is computed before st ends, and its end resets the statement and returns it to
    // the cache.
    return (*st)->Exec(args);
}

Error Conn::Exec(std::string_view sql, std::initializer_list<Named> args) {
    auto st = Cached(sql);
    if (!st) {
        return st.error();
    }
    return (*st)->Exec(args);
}

// This belongs to the connection, as does Changes: read it through the same Lease as the insert,
// because another lease may be another connection.
int64_t Conn::LastInsertRowID() const {
    return sqlite3_last_insert_rowid(db_);
}

int64_t Conn::Changes() const {
    return sqlite3_changes64(db_);
}

// SQLite turns autocommit off for as long as a transaction is open. The null test covers a closed
// connection.
bool Conn::InTransaction() const {
    return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

Error Conn::LastError() const {
    return EngineError(sqlite3_errmsg(db_), sqlite3_errcode(db_), db_);
}

// ---- Lease -----------------------------------------------------------------

Lease::~Lease() {
    Release();
}

// The lease's present connection goes back to the pool before the other one is taken over.
Lease& Lease::operator=(Lease&& o) noexcept {
    if (this != &o) {
        Release();
        db_ = std::move(o.db_);
        conn_ = std::move(o.conn_);
    }
    return *this;
}

// db_ is dropped last: Give runs on that DB, and this lease may be its last owner.
void Lease::Release() {
    if (conn_ && db_) {
        db_->Give(std::move(conn_));
    }
    conn_.reset();
    db_.reset();
}

// ---- Tx --------------------------------------------------------------------

Tx::~Tx() {
    // A transaction that goes out of scope without End is rolled back, since the error passed in
    // rules out a COMMIT.
    if (!ended_ && lease_) {
        End(EngineError("sql: transaction abandoned"));
    }
}

// Commits when step is empty and rolls back otherwise. The guard is made first and so gives the
// turn after the last SQL has run; given earlier, the next writer would meet this transaction's
// file lock. The connection stays leased until the Tx itself goes.
Error Tx::End(const Error& step) {
    ended_ = true;
    // The turn goes once the transaction has ended, whichever way.
    struct GiveTurn {
        std::shared_ptr<WriterTurn> turn;
        ~GiveTurn() {
            if (turn) {
                turn->Give();
            }
        }
    } give{std::move(turn_)};
    std::vector<Error> errs;
    bool rollback = static_cast<bool>(step);
    if (step) {
        errs.push_back(step);
    } else if (auto err = lease_->ExecScript("COMMIT")) {
        errs.push_back(err);
        // A COMMIT that fails, for instance as busy, may leave the transaction open, so it falls
        // through to the rollback.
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

// Commits the work so far, lets a waiting writer in and opens a new transaction. The first value
// tells whether that work was committed: true with an error means it stands, but this Tx has ended
// and cannot go on. Callers must reach a consistent state first, as the part before is no longer
// undone by a rollback.
Tx::GaveWay Tx::GiveWay() {
    if (ended_ || !turn_ || turn_->Waiting() == 0) {
        return {};
    }
    // The commit must come before the turn is passed on; otherwise the next writer would have the
    // turn but find the file locked.
    if (auto err = lease_->ExecScript("COMMIT")) {
        return {false, End(err)};
    }
    if (!turn_->GiveWay(std::chrono::milliseconds(kBusyTimeoutMs))) {
        ended_ = true;
        turn_.reset();  // no longer held
        return {true, EngineError(sqlite3_errstr(SQLITE_BUSY))};
    }
    if (auto err = lease_->ExecScript("BEGIN IMMEDIATE")) {
        ended_ = true;
        // The turn was regained but no transaction opened. It is given here because ended_ keeps
        // the destructor from calling End.
        std::exchange(turn_, nullptr)->Give();
        return {true, err};
    }
    return {true, {}};
}

// ---- DB --------------------------------------------------------------------

std::shared_ptr<DB> DB::Open(std::string path) {
    // The DB must be owned by a shared_ptr, because Acquire hands each lease a share through
    // shared_from_this; a leased DB therefore cannot be destroyed.
    return std::shared_ptr<DB>(new DB(std::move(path)));
}

DB::~DB() {
    for (auto& c : idle_) {
        c->Close();
    }
}

// Refuses new leases at once, then waits for those out. After a time-out it reports how many
// remain and still closes the idle connections; the others are closed by Give when they come back.
Error DB::Close(std::chrono::milliseconds wait) {
    std::vector<std::unique_ptr<Conn>> idle;
    Error busy;
    {
        std::unique_lock lk(mu_);
        closed_ = true;
        if (!given_.wait_for(lk, wait, [&] { return leased_ == 0; })) {
            busy = Errorf("sql: %d connections still in use", leased_);
        }
        // The connections are taken out under the lock but closed outside it, since closing may
        // have to write the log into the file.
        idle.swap(idle_);
    }
    std::vector<Error> errs{busy};
    for (auto& c : idle) {
        errs.push_back(c->Close());
    }
    return support::Join(errs);
}

bool DB::closed() const {
    std::lock_guard lk(mu_);
    return closed_;
}

size_t DB::Leased() const {
    std::lock_guard lk(mu_);
    return leased_;
}

// Reuses the connection returned last, or opens a new one. There is no limit on leases, only on
// idle connections. leased_ rises before the open, so a Close meanwhile waits for it, and must
// fall again if the open fails.
Result<Lease> DB::Acquire() {
    {
        std::lock_guard lk(mu_);
        if (closed_) {
            return support::Fail(ErrClosed);
        }
        ++leased_;
        if (!idle_.empty()) {
            std::unique_ptr<Conn> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(shared_from_this(), std::move(c));
        }
    }
    // Opening happens outside the lock, so other threads can acquire and return connections
    // meanwhile.
    auto c = Conn::Open(path_);
    if (!c) {
        std::lock_guard lk(mu_);
        --leased_;
        given_.notify_all();
        return support::Fail(c.error());
    }
    (*c)->turn_ = turn_;
    // The connection leaves here with the shared turn already set, before a caller can prepare a
    // statement on it.
    return Lease(shared_from_this(), std::move(*c));
}

void DB::Give(std::unique_ptr<Conn> conn) {
    if (conn->InTransaction()) {
        if (auto err = conn->ExecScript("ROLLBACK")) {
            support::log::Printf("sql: ROLLBACK failed, connection closed: %v", err);
        }
    }
    // A connection still inside its transaction would hold the file's locks and
    // give its next user the work of the last one: it is closed instead.
    const bool clean = !conn->InTransaction();
    std::unique_lock lk(mu_);
    // A connection is kept only if it has no open transaction, the DB is open and there is room
    // among the idle ones; otherwise it is closed.
    if (clean && !closed_ && idle_.size() < kMaxIdle) {
        idle_.push_back(std::move(conn));
    } else {
        // The lock is let go for the close, which may be slow. leased_ falls only after it, so
        // DB::Close does not report the end while a connection is still closing.
        lk.unlock();
        conn->Close();
        lk.lock();
    }
    --leased_;
    given_.notify_all();
}

Result<Tx> DB::Begin() {
    return Begin(false);
}

Result<Tx> DB::BeginPatient() {
    return Begin(true);
}

// Gets the connection first, so that a slow open does not keep the turn from other writers. On a
// later failure the lease returns the connection by itself, but the turn must be given by hand
// until the Tx owns it.
Result<Tx> DB::Begin(bool patient) {
    auto c = Acquire();
    if (!c) {
        return support::Fail(c.error());
    }
    const auto wait = std::chrono::milliseconds(kBusyTimeoutMs);
    if (!(patient ? turn_->TakePatient(wait) : turn_->Take(wait))) {
        return support::Fail(EngineError(sqlite3_errstr(SQLITE_BUSY)));
    }
    // IMMEDIATE takes SQLite's write lock now, so a conflict with another process shows here and
    // not at the first write in mid-work.
    if (auto err = (*c)->ExecScript("BEGIN IMMEDIATE")) {
        turn_->Give();
        return support::Fail(err);
    }
    return Tx(std::move(*c), turn_);
}

Error DB::ExecScript(std::string_view script) {
    auto c = Acquire();
    if (!c) {
        return c.error();
    }
    return (*c)->ExecScript(script);
}

// The lease ends with the call, so statements that belong together need a Tx or one Lease, not
// several of these calls.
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
