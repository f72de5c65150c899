#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "support/error.h"
#include "support/timeutil.h"

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over the SQLite C API: connections, prepared statements whose
// parameters are always bound (never pasted into the SQL text), transactions and
// a small pool that hands each user a connection of its own.
namespace store::sql {

inline const support::Error ErrNoRows = support::Error::New("sql: no rows in result set");
inline const support::Error ErrClosed = support::Error::New("sql: database is closed");

// The kinds of engine failure, each wrapped by the engine errors of its result
// codes, so that a caller tells a damaged file from a busy, full, read-only or
// failing one with Is.
inline const support::Error ErrDamaged = support::Error::New("sql: fichier de base de données endommagé");
inline const support::Error ErrBusy = support::Error::New("sql: base de données occupée");
inline const support::Error ErrFull = support::Error::New("sql: disque plein");
inline const support::Error ErrReadOnly = support::Error::New("sql: base de données en lecture seule");
inline const support::Error ErrIO = support::Error::New("sql: erreur d'entrée-sortie");
inline const support::Error ErrCantOpen = support::Error::New("sql: fichier impossible à ouvrir");

// Every connection waits this long for a lock that another connection holds.
inline constexpr int kBusyTimeoutMs = 5000;
// How long closing a handle waits for its leased connections to come back.
inline constexpr std::chrono::milliseconds kCloseWait{30000};
// Database files and their journals are created readable by their owner only.
inline constexpr unsigned kFileMode = 0600;
// The files SQLite keeps beside a database file: the write-ahead log, its
// shared index and the rollback journal. The log holds committed transactions
// not yet written back into the file, so whoever copies, renames or deletes a
// database file does the same with them.
inline constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// Removes the files SQLite keeps beside this database file; missing ones are
// no error.
support::Error RemoveCompanions(const std::string& file);

// The statements of a script, each with its closing ";" (comments and blanks
// between statements go with the statement that follows them).
std::vector<std::string_view> SplitStatements(std::string_view script);

// Copies a database file, which may be in use, into a new file dst (created
// with kFileMode; an existing dst is replaced) through SQLite's backup, so that
// the copy is a consistent database that misses no committed transaction; the
// copy is flushed to disk before this returns.
support::Error Backup(const std::string& src, const std::string& dst);

// One value bound to a parameter. Booleans become 1 or 0, times the text
// "YYYY-MM-DD HH:MM:SS[.f]+HH:MM", absent optional values NULL.
class Arg {
public:
    Arg(std::nullptr_t) {}                                  // NOLINT(google-explicit-constructor)
    Arg(std::nullopt_t) {}                                  // NOLINT(google-explicit-constructor)
    Arg(bool v) : v_(int64_t{v ? 1 : 0}) {}                 // NOLINT(google-explicit-constructor)
    Arg(double v) : v_(v) {}                                // NOLINT(google-explicit-constructor)
    Arg(std::string_view v) : v_(v) {}                      // NOLINT(google-explicit-constructor)
    Arg(const std::string& v) : v_(std::string_view(v)) {}  // NOLINT(google-explicit-constructor)
    Arg(const char* v) : v_(std::string_view(v)) {}         // NOLINT(google-explicit-constructor)
    Arg(const support::Time& t);                            // NOLINT(google-explicit-constructor)

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Arg(T v)  // NOLINT(google-explicit-constructor)
        : v_(static_cast<int64_t>(v)) {}

    template <class T>
    Arg(const std::optional<T>& v) {  // NOLINT(google-explicit-constructor)
        if (v) {
            *this = Arg(*v);
        }
    }

    using Value = std::variant<std::monostate, int64_t, double, std::string_view, std::string>;
    const Value& value() const { return v_; }

private:
    Value v_;
};

// A parameter given by name (":name" in the statement).
struct Named {
    std::string_view name;
    Arg value;
};

// A result column to read by name into a target.
template <class T>
struct ColRef {
    std::string_view name;
    T& out;
};
template <class T>
ColRef<T> Col(std::string_view name, T& out) {
    return ColRef<T>{name, out};
}

class Conn;
template <size_t N>
class Columns;

// The turn of the writers of one database handle inside the process. A writer
// waiting for another one wakes as soon as that one is done, where SQLite's
// busy handler would sleep in steps of up to 100 ms; writers of other processes
// still meet SQLite's own lock and its busy time-out. A thread that already has
// the turn passes again (its second connection then meets SQLite's lock, as it
// would without the turn).
class WriterTurn {
public:
    // Takes the turn, or gives false when it is still held after wait. While
    // the holder is a patient one (TakePatient), a writer waits for it without
    // counting the time: it only holds the turn for local work that ends.
    bool Take(std::chrono::milliseconds wait);
    // Takes the turn as Take does, for work that never waits on anything but
    // the file (no network): the writers waiting meanwhile are not refused.
    bool TakePatient(std::chrono::milliseconds wait);
    void Give();
    // The number of writers of other threads waiting for the turn.
    int Waiting() const;
    // Lets the writers waiting for the turn go first: gives it, waits until one
    // of them has had it (or none waits any more, one that gave up included)
    // and it is free again, then takes it back. Gives false when it could not
    // be taken back within wait; the turn is then no longer held. A holder that
    // took the turn more than once, or when nobody waits, keeps it.
    bool GiveWay(std::chrono::milliseconds wait);

private:
    mutable std::mutex mu_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
    int waiting_ = 0;
    bool patient_ = false;  // the holder took the turn with TakePatient
    uint64_t takes_ = 0;    // the times the turn was taken while free
};

// A prepared statement, finalised when the object goes. Parameters keep their
// values across Reset; Clear sets them all to NULL.
class Stmt {
public:
    Stmt() = default;
    ~Stmt();
    Stmt(Stmt&& o) noexcept;
    Stmt& operator=(Stmt&& o) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Binds by position (the first parameter is 1).
    support::Error Bind(int index, const Arg& value);
    // Binds by name, with or without its ":" prefix.
    support::Error Bind(std::string_view name, const Arg& value);
    // Resets the statement and binds the values to parameters 1..n.
    support::Error BindAll(std::initializer_list<Arg> args);
    support::Error BindAll(std::initializer_list<Named> args);

    // The number of parameters, read once per statement.
    int ParamCount() const;
    // Binds the values to parameters 1..n, one typed call each (their number
    // must be the statement's), then runs the statement to its end. Text is
    // bound without a copy: the parameters are meant for this run only.
    template <class... A>
    support::Error ExecRow(const A&... args) {
        if (static_cast<int>(sizeof...(A)) != ParamCount()) {
            return ArgCountError(sizeof...(A));
        }
        Reset();
        int i = 0;
        int rc = 0;
        (void)((rc = BindValue(++i, args), rc == 0) && ...);
        if (rc != 0) {
            return Fail(rc);
        }
        return Run();
    }

    // Runs one step: true when a row is ready, false when the statement is done.
    support::Result<bool> Step();
    // Resets and binds, then runs the statement to its end.
    support::Error Exec(std::initializer_list<Arg> args);
    support::Error Exec(std::initializer_list<Named> args);
    void Reset();

    int ColumnCount() const;
    std::string_view ColumnName(int i) const;
    // The position of a result column, or -1.
    int ColumnIndex(std::string_view name) const;
    bool IsNull(int i) const;

    // Reads a column of the current row, converting as a typed reader would:
    // NULL fails unless the target is optional.
    support::Error Read(int i, int64_t& out) const;
    support::Error Read(int i, double& out) const;
    support::Error Read(int i, bool& out) const;
    support::Error Read(int i, std::string& out) const;
    support::Error Read(int i, support::Time& out) const;
    template <class T>
    support::Error Read(int i, std::optional<T>& out) const {
        if (ReadCommon(i, out)) {
            return {};
        }
        if (IsNull(i)) {
            out.reset();
            return {};
        }
        T v{};
        if (auto err = Read(i, v)) {
            return err;
        }
        out = std::move(v);
        return {};
    }

    // Reads the named columns of the current row into the targets, stopping at
    // the first failure, which names the column:
    //   st.Scan(Col("c_id", c.ID), Col("c_nom", c.Nom))
    // The columns' positions are kept from the last Scan and found again when
    // its names differ; a read of many rows takes Columns, which compares no
    // names on each row.
    template <class... Ts>
    support::Error Scan(ColRef<Ts>... cols) const {
        const std::string_view names[] = {cols.name...};
        const int* pos = Positions(names, sizeof...(Ts));
        if (pos == nullptr) {
            return MissingColumn(names, sizeof...(Ts));
        }
        support::Error err;
        size_t k = 0;
        (void)((ScanAt(pos[k], cols.name, cols.out, err), ++k, !err) && ...);
        return err;
    }

    const std::string& sql() const { return sql_; }

private:
    friend class Conn;
    template <size_t N>
    friend class Columns;
    Stmt(sqlite3_stmt* s, sqlite3* db, std::string sql, WriterTurn* turn);
    // Steps a bound statement to its end; a write outside a transaction first
    // takes the writers' turn.
    support::Error Run();

    // The position of a column named by a Scan: columns are usually scanned in
    // the order of the SELECT, so the one after the last found is tried first.
    int FindColumn(std::string_view name) const;
    void LoadNames() const;

    // The positions of the named columns, found on the first Scan of these
    // names and kept; null when a name is not among the columns.
    const int* Positions(const std::string_view* names, size_t n) const;
    // Finds the positions of the named columns into pos, or gives the error
    // naming the first missing one.
    support::Error FindColumns(const std::string_view* names, size_t n, int* pos) const;
    template <class T>
    void ScanAt(int i, std::string_view name, T& out, support::Error& err) const {
        if (!ReadCommon(i, out)) [[unlikely]] {
            ScanConverting(i, name, out, err);
        }
    }
    template <class T>
    [[gnu::noinline]] void ScanConverting(int i, std::string_view name, T& out, support::Error& err) const {
        if (auto e = Read(i, out)) {
            err = ScanError(i, name, e);
        }
    }
    // Reads the common cases (an integer into a number or bool, a float or a
    // number's text into a double, any text into a string, a time's text into
    // a time) and gives true;
    // false leaves the other cases, NULL and every failure to Read.
    bool ReadCommon(int i, int64_t& out) const;
    bool ReadCommon(int i, double& out) const;
    bool ReadCommon(int i, bool& out) const;
    bool ReadCommon(int i, std::string& out) const;
    bool ReadCommon(int i, support::Time& out) const;
    template <class T>
    bool ReadCommon(int i, std::optional<T>& out) const {
        T v{};
        if (!ReadCommon(i, v)) {
            return false;
        }
        out = std::move(v);
        return true;
    }
    template <class T>
    bool ReadCommon(int /*i*/, T& /*out*/) const {
        return false;
    }
    // The error for the first of names that is not a column.
    support::Error MissingColumn(const std::string_view* names, size_t n) const;
    support::Error ScanError(int i, std::string_view name, const support::Error& cause) const;
    support::Error Fail(int rc) const;
    support::Error ArgCountError(size_t got) const;

    // Typed binds of ExecRow; each gives SQLite's result code.
    int BindValue(int i, int64_t v);
    int BindValue(int i, double v);
    int BindValue(int i, bool v);
    int BindValue(int i, std::string_view v);
    int BindValue(int i, const std::string& v) { return BindValue(i, std::string_view(v)); }
    int BindValue(int i, const char* v) { return BindValue(i, std::string_view(v)); }
    int BindValue(int i, const support::Time& v);
    int BindValue(int i, std::nullopt_t) { return BindNull(i); }
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int64_t>) int BindValue(int i,
                                                                                                             T v) {
        return BindValue(i, static_cast<int64_t>(v));
    }
    template <class T>
    int BindValue(int i, const std::optional<T>& v) {
        return v ? BindValue(i, *v) : BindNull(i);
    }
    int BindNull(int i);

    sqlite3_stmt* s_ = nullptr;
    sqlite3* db_ = nullptr;
    // A number that no other statement of the process has, never reused
    // (0 for none).
    uint64_t id_ = 0;
    std::string sql_;
    WriterTurn* turn_ = nullptr;  // set when the statement writes to the file
    mutable int params_ = -1;     // the number of parameters, once read
    bool stepped_ = false;        // stepped since the last reset
    // The result columns' names, read once per statement.
    mutable std::vector<std::string> names_;
    mutable size_t next_ = 0;
    // The last Scan's names and their positions.
    mutable std::vector<std::string> scanNames_;
    mutable std::vector<int> scanPos_;
};

// The result columns that a read of many rows takes, by name, in the order of
// its targets. The names are looked up in the statement scanned and their
// positions kept for its following rows; any other statement (told apart by
// its number, never by its address) has them looked up again:
//   sql::Columns cols("c_id", "c_nom");
//   ... for each row: cols.Scan(st, c.ID, c.Nom)
// A Scan reads and converts as Stmt::Scan does, with the same errors. One
// reader at a time; the names are views that must outlive the object.
template <size_t N>
class Columns {
public:
    template <class... S>
    requires(sizeof...(S) == N) explicit Columns(const S&... names) : names_{std::string_view(names)...} {}

    template <class... Ts>
    requires(sizeof...(Ts) == N) support::Error Scan(const Stmt& st, Ts&... outs) {
        if (st.id_ != found_ || found_ == 0) {
            found_ = 0;
            if (auto err = st.FindColumns(names_.data(), N, pos_.data())) {
                return err;
            }
            found_ = st.id_;
        }
        support::Error err;
        size_t k = 0;
        (void)((st.ScanAt(pos_[k], names_[k], outs, err), ++k, !err) && ...);
        return err;
    }

private:
    std::array<std::string_view, N> names_;
    std::array<int, N> pos_{};
    uint64_t found_ = 0;  // the statement whose positions pos_ holds
};
template <class... S>
Columns(const S&...) -> Columns<sizeof...(S)>;

// A statement that its connection keeps prepared: the user has it for one use,
// and it is reset (not finalised) when the user is done with it.
class CachedStmt {
public:
    CachedStmt() = default;
    ~CachedStmt();
    CachedStmt(CachedStmt&& o) noexcept;
    CachedStmt& operator=(CachedStmt&& o) noexcept;
    CachedStmt(const CachedStmt&) = delete;
    CachedStmt& operator=(const CachedStmt&) = delete;

    Stmt& operator*() const { return *st_; }
    Stmt* operator->() const { return st_; }

private:
    friend class Conn;
    void Done();
    Stmt* st_ = nullptr;
    bool* inUse_ = nullptr;
    std::unique_ptr<Stmt> own_;  // a statement prepared for this use alone
};

// One SQLite connection, for one user at a time.
class Conn {
public:
    // Opens (creating when missing, with kFileMode) the file, with the busy
    // time-out, in write-ahead log mode. Synchronous mode FULL makes each
    // commit durable: the log, which holds the commit, reaches the disk before
    // COMMIT returns.
    static support::Result<std::unique_ptr<Conn>> Open(const std::string& path);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    support::Error Close();

    support::Result<Stmt> Prepare(std::string_view sql);
    // The connection's prepared statement for this text, prepared on first use
    // and kept until the connection closes. The reads and writes below use it.
    support::Result<CachedStmt> Cached(std::string_view sql);
    // Runs a script of several statements without parameters.
    support::Error ExecScript(std::string_view script);
    // Prepares and runs one statement with positional or named parameters.
    support::Error Exec(std::string_view sql, std::initializer_list<Arg> args = {});
    support::Error Exec(std::string_view sql, std::initializer_list<Named> args);

    // Reads one row: fn(stmt) fills the caller's record; ErrNoRows when there is none.
    template <class Fn>
    support::Error QueryRow(std::string_view sql, std::initializer_list<Arg> args, Fn&& fn) {
        auto st = Cached(sql);
        if (!st) {
            return st.error();
        }
        if (auto err = (*st)->BindAll(args)) {
            return err;
        }
        auto row = (*st)->Step();
        if (!row) {
            return row.error();
        }
        if (!*row) {
            return ErrNoRows;
        }
        return fn(**st);
    }

    // Reads every row in turn; the first failure of fn stops the reading.
    template <class Fn>
    support::Error Query(std::string_view sql, std::initializer_list<Arg> args, Fn&& fn) {
        auto st = Cached(sql);
        if (!st) {
            return st.error();
        }
        if (auto err = (*st)->BindAll(args)) {
            return err;
        }
        for (;;) {
            auto row = (*st)->Step();
            if (!row) {
                return row.error();
            }
            if (!*row) {
                return {};
            }
            if (auto err = fn(**st)) {
                return err;
            }
        }
    }

    // Runs fn inside one read transaction, so that its statements see one
    // snapshot of the file and take its lock once. fn's error is given, or the
    // failure to begin or end the transaction.
    template <class Fn>
    support::Error ReadTx(Fn&& fn) {
        if (InTransaction()) {
            return fn(*this);
        }
        if (auto err = BeginRead()) {
            return err;
        }
        support::Error err = fn(*this);
        return EndRead(err);
    }

    int64_t LastInsertRowID() const;
    int64_t Changes() const;
    bool InTransaction() const;
    // The engine's message for its last failure.
    support::Error LastError() const;
    // The engine's handle, for what this layer does not cover.
    sqlite3* handle() const { return db_; }

private:
    friend class DB;
    explicit Conn(sqlite3* db) : db_(db) {}
    support::Error BeginRead();
    support::Error EndRead(const support::Error& step);
    void DropCache();
    // Runs a statement kept in slot, prepared on its first run.
    support::Error RunKept(std::unique_ptr<Stmt>& slot, std::string_view sql);

    struct CacheEntry {
        std::unique_ptr<Stmt> stmt;
        bool inUse = false;
    };
    // Looks a statement up by its text without copying the text.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    static constexpr size_t kMaxCached = 64;

    sqlite3* db_ = nullptr;
    std::shared_ptr<WriterTurn> turn_;  // the handle's, shared by its connections
    std::unordered_map<std::string, CacheEntry, TextHash, std::equal_to<>> cache_;
    // The statements that begin and end every read transaction.
    std::unique_ptr<Stmt> begin_;
    std::unique_ptr<Stmt> commit_;
};

class DB;

// A connection lent by the pool; it goes back when the lease goes.
class Lease {
public:
    Lease(std::shared_ptr<DB> db, std::unique_ptr<Conn> conn) : db_(std::move(db)), conn_(std::move(conn)) {}
    ~Lease();
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    explicit operator bool() const { return conn_ != nullptr; }
    Conn& operator*() const { return *conn_; }
    Conn* operator->() const { return conn_.get(); }

private:
    void Release();
    std::shared_ptr<DB> db_;
    std::unique_ptr<Conn> conn_;
};

// A transaction on a leased connection. End is the one place that commits or
// rolls back; a transaction never ended is rolled back when it goes.
class Tx {
public:
    explicit Tx(Lease lease) : lease_(std::move(lease)) {}
    // A transaction that has the writers' turn until it ends.
    Tx(Lease lease, std::shared_ptr<WriterTurn> turn) : lease_(std::move(lease)), turn_(std::move(turn)) {}
    ~Tx();
    Tx(Tx&&) noexcept = default;
    Tx& operator=(Tx&&) = delete;
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    Conn& conn() const { return *lease_; }
    Conn* operator->() const { return lease_.operator->(); }

    // Commits when step is success, else rolls back; a failed commit is rolled
    // back as well. Gives step, the commit's and the rollback's errors joined,
    // those that occurred, one per line.
    support::Error End(const support::Error& step);

    // What GiveWay did: committed, the work so far is committed; err, set when
    // the transaction has ended (a failed commit rolled back, or the turn or
    // the write lock not taken again after a commit).
    struct GaveWay {
        bool committed = false;
        support::Error err;
    };
    // When another writer of the process waits for the turn: commits the work
    // done so far, lets that writer go first, then begins a new transaction
    // with the turn again. Does nothing when nobody waits.
    GaveWay GiveWay();

private:
    Lease lease_;
    std::shared_ptr<WriterTurn> turn_;
    bool ended_ = false;
};

// The database handle: the file's path and a pool of connections to it.
// Opening touches nothing; the first statement opens the file. Close refuses
// new leases at once, waits until every leased connection is given back, then
// closes them all, so that nothing writes to the file once Close has returned.
// A connection given back still inside a transaction (its ROLLBACK failed) is
// closed, never lent again.
class DB : public std::enable_shared_from_this<DB> {
public:
    static std::shared_ptr<DB> Open(std::string path);
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    const std::string& path() const { return path_; }

    // Gives an error, and leaves the handle closed to new leases, when a lease is
    // still out after wait.
    support::Error Close(std::chrono::milliseconds wait = kCloseWait);
    bool closed() const;
    // The number of connections lent and not yet given back.
    size_t Leased() const;

    // A connection for the caller's exclusive use.
    support::Result<Lease> Acquire();
    // Begins a write transaction (the writers' turn and the write lock are
    // taken at once, so that two writers wait for each other instead of
    // failing).
    support::Result<Tx> Begin();
    // Begins a write transaction for local work only (the reference data's
    // rewrite, its answers already downloaded): the other writers of the
    // process wait for its end, however long, instead of being refused.
    support::Result<Tx> BeginPatient();
    // The number of writers of the process waiting for the writers' turn.
    int WritersWaiting() const { return turn_->Waiting(); }

    // Conveniences that lease a connection for one call.
    support::Error ExecScript(std::string_view script);
    support::Error Exec(std::string_view sql, std::initializer_list<Arg> args = {});
    support::Error Exec(std::string_view sql, std::initializer_list<Named> args);
    template <class Fn>
    support::Error QueryRow(std::string_view sql, std::initializer_list<Arg> args, Fn&& fn) {
        auto c = Acquire();
        if (!c) {
            return c.error();
        }
        return (*c)->QueryRow(sql, args, std::forward<Fn>(fn));
    }
    template <class Fn>
    support::Error Query(std::string_view sql, std::initializer_list<Arg> args, Fn&& fn) {
        auto c = Acquire();
        if (!c) {
            return c.error();
        }
        return (*c)->Query(sql, args, std::forward<Fn>(fn));
    }
    // Runs fn(conn) in one read transaction on a leased connection.
    template <class Fn>
    support::Error ReadTx(Fn&& fn) {
        auto c = Acquire();
        if (!c) {
            return c.error();
        }
        return (*c)->ReadTx(std::forward<Fn>(fn));
    }

private:
    friend class Lease;
    explicit DB(std::string path) : path_(std::move(path)) {}
    void Give(std::unique_ptr<Conn> conn);
    support::Result<Tx> Begin(bool patient);

    static constexpr size_t kMaxIdle = 4;

    std::string path_;
    mutable std::mutex mu_;
    std::condition_variable given_;
    bool closed_ = false;
    size_t leased_ = 0;
    std::vector<std::unique_ptr<Conn>> idle_;
    std::shared_ptr<WriterTurn> turn_ = std::make_shared<WriterTurn>();
};

}  // namespace store::sql
