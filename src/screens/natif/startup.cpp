#include "screens/natif/startup.h"

#include "core/cfg/config.h"
#include "support/log.h"

namespace natif {

using support::Error;

bool IsBusy(const Error& err) {
    if (!err) {
        return false;
    }
    const std::string& text = err.message();
    return text.find("database is locked") != std::string::npos ||
           text.find("database table is locked") != std::string::npos ||
           text.find("database is busy") != std::string::npos;
}

namespace {

support::Result<std::shared_ptr<store::Sqlco>> OpenWithRetry(const std::string& dataPath, const OpenRetry& retry) {
    auto db = store::OpenDB(dataPath);
    for (int i = 1; !db && IsBusy(db.error()) && i < retry.attempts; ++i) {
        if (retry.pause) {
            retry.pause();
        }
        db = store::OpenDB(dataPath);
    }
    return db;
}

// Sets the failed file aside (when there is one) and opens an empty database.
OpenedDB Replace(const std::string& dataPath) {
    std::error_code ec;
    const auto file = std::filesystem::path(dataPath) / store::kDBFileName;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        if (auto err = store::SaveErrorDBFile(dataPath)) {
            return {nullptr, Fatal{std::string(FatalSaveCrashDB), err}};
        }
    }
    if (auto err = cfg::RemoveDB()) {
        return {nullptr, Fatal{std::string(FatalResetDB), err}};
    }
    auto db = store::OpenDB(dataPath);
    if (!db) {
        return {nullptr, Fatal{std::string(FatalOpenDB), db.error()}};
    }
    return {*db, std::nullopt};
}

}  // namespace

OpenedDB OpenDatabase(const std::string& dataPath, std::vector<std::string>& initErrs, OpenRetry retry) {
    OpenedDB out;
    auto db = OpenWithRetry(dataPath, retry);
    if (!db) {
        support::log::Line(db.error().message());
        initErrs.emplace_back(MsgOpenDB);
        out = Replace(dataPath);
        if (out.fatal) {
            return out;
        }
    } else {
        out.db = *db;
    }

    if (auto err = out.db->Migrate()) {
        support::log::Line(err.message());
        initErrs.emplace_back(MsgMigrateDB);
        if (auto closeErr = store::CloseDB(*out.db)) {
            return {nullptr, Fatal{std::string(FatalCloseDB), closeErr}};
        }
        out = Replace(dataPath);
        if (out.fatal) {
            return out;
        }
        if (auto again = out.db->Migrate()) {
            if (auto closeErr = store::CloseDB(*out.db)) {
                support::log::Line(closeErr.message());
            }
            return {nullptr, Fatal{std::string(FatalMigrateDB), again}};
        }
    }
    return out;
}

void ExitSignalLoop(const std::function<Error()>& wait, const std::function<void()>& pause,
                    const std::function<bool()>& keepGoing) {
    while (keepGoing()) {
        if (auto err = wait()) {
            support::log::Line(err.message());
            pause();
        }
    }
}

}  // namespace natif
