#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// Every connection waits this long for a lock that another connection holds.
inline constexpr int kBusyTimeoutMs = 5000;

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
    template <class... Ts>
    support::Error Scan(ColRef<Ts>... cols) const {
        support::Error err;
        ((err = err ? err : ScanOne(cols.name, cols.out)), ...);
        return err;
    }

    const std::string& sql() const { return sql_; }

private:
    friend class Conn;
    Stmt(sqlite3_stmt* s, sqlite3* db, std::string sql) : s_(s), db_(db), sql_(std::move(sql)) {}

    template <class T>
    support::Error ScanOne(std::string_view name, T& out) const {
        const int i = ColumnIndex(name);
        if (i < 0) {
            return MissingColumn(name);
        }
        if (auto err = Read(i, out)) {
            return ScanError(i, name, err);
        }
        return {};
    }
    support::Error MissingColumn(std::string_view name) const;
    support::Error ScanError(int i, std::string_view name, const support::Error& cause) const;
    support::Error Fail(int rc) const;

    sqlite3_stmt* s_ = nullptr;
    sqlite3* db_ = nullptr;
    std::string sql_;
};

// One SQLite connection, for one user at a time.
class Conn {
public:
    // Opens (creating when missing) the file, with the busy time-out, synchronous
    // mode NORMAL and the default rollback journal.
    static support::Result<std::unique_ptr<Conn>> Open(const std::string& path);
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    support::Error Close();

    support::Result<Stmt> Prepare(std::string_view sql);
    // Runs a script of several statements without parameters.
    support::Error ExecScript(std::string_view script);
    // Prepares and runs one statement with positional or named parameters.
    support::Error Exec(std::string_view sql, std::initializer_list<Arg> args = {});
    support::Error Exec(std::string_view sql, std::initializer_list<Named> args);

    // Reads one row: fn(stmt) fills the caller's record; ErrNoRows when there is none.
    template <class Fn>
    support::Error QueryRow(std::string_view sql, std::initializer_list<Arg> args, Fn&& fn) {
        auto st = Prepare(sql);
        if (!st) {
            return st.error();
        }
        if (auto err = st->BindAll(args)) {
            return err;
        }
        auto row = st->Step();
        if (!row) {
            return row.error();
        }
        if (!*row) {
            return ErrNoRows;
        }
        return fn(*st);
    }

    // Reads every row in turn; the first failure of fn stops the reading.
    template <class Fn>
    support::Error Query(std::string_view sql, std::initializer_list<Arg> args, Fn&& fn) {
        auto st = Prepare(sql);
        if (!st) {
            return st.error();
        }
        if (auto err = st->BindAll(args)) {
            return err;
        }
        for (;;) {
            auto row = st->Step();
            if (!row) {
                return row.error();
            }
            if (!*row) {
                return {};
            }
            if (auto err = fn(*st)) {
                return err;
            }
        }
    }

    int64_t LastInsertRowID() const;
    int64_t Changes() const;
    bool InTransaction() const;
    // The engine's message for its last failure.
    support::Error LastError() const;

private:
    explicit Conn(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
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

private:
    Lease lease_;
    bool ended_ = false;
};

// The database handle: the file's path and a pool of connections to it.
// Opening touches nothing; the first statement opens the file. Close marks the
// handle closed and closes the idle connections; a connection still in use is
// closed when its user gives it back.
class DB : public std::enable_shared_from_this<DB> {
public:
    static std::shared_ptr<DB> Open(std::string path);
    ~DB();
    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    const std::string& path() const { return path_; }

    support::Error Close();
    bool closed() const;

    // A connection for the caller's exclusive use.
    support::Result<Lease> Acquire();
    // Begins a write transaction (the write lock is taken at once, so that two
    // writers wait for each other instead of failing).
    support::Result<Tx> Begin();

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

private:
    friend class Lease;
    explicit DB(std::string path) : path_(std::move(path)) {}
    void Give(std::unique_ptr<Conn> conn);

    static constexpr size_t kMaxIdle = 4;

    std::string path_;
    mutable std::mutex mu_;
    bool closed_ = false;
    std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace store::sql
