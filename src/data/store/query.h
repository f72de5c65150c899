#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "data/store/sqldb.h"
#include "support/error.h"

// Reads of the store's operations, each on the handle its operation took.
namespace store {

// The handle one operation works on, or why it has none.
using DBHandle = support::Result<std::shared_ptr<sql::DB>>;

// One connection of the operation's handle, for the whole operation.
inline support::Result<sql::Lease> Lease(const DBHandle& db) {
    if (!db) {
        return support::Fail(db.error());
    }
    return (*db)->Acquire();
}

// Reads one row: fn(stmt) fills the caller's record; sql::ErrNoRows when there
// is none.
template <class Fn>
support::Error QueryRow(const DBHandle& db, std::string_view query, std::initializer_list<sql::Arg> args, Fn&& fn) {
    return db ? (*db)->QueryRow(query, args, std::forward<Fn>(fn)) : db.error();
}
template <class Fn>
support::Error QueryRow(sql::Conn& db, std::string_view query, std::initializer_list<sql::Arg> args, Fn&& fn) {
    return db.QueryRow(query, args, std::forward<Fn>(fn));
}

// Reads every row into a list: scan(stmt, record) fills one record from the
// current row. The first failure (the query, a scan) is given.
template <class T, class Scan>
support::Result<std::vector<T>> QueryAll(sql::Conn& db, std::string_view query, std::initializer_list<sql::Arg> args,
                                         Scan&& scan) {
    std::vector<T> out;
    auto err = db.Query(query, args, [&](const sql::Stmt& st) {
        T v{};
        if (auto e = scan(st, v)) {
            return e;
        }
        out.push_back(std::move(v));
        return support::Error();
    });
    if (err) {
        return support::Fail(err);
    }
    return out;
}

// The same on a leased connection of the handle; no handle is the first failure.
template <class T, class Scan>
support::Result<std::vector<T>> QueryAll(const DBHandle& db, std::string_view query,
                                         std::initializer_list<sql::Arg> args, Scan&& scan) {
    auto lease = Lease(db);
    if (!lease) {
        return support::Fail(lease.error());
    }
    return QueryAll<T>(**lease, query, args, std::forward<Scan>(scan));
}

}  // namespace store
