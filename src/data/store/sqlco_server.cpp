// The store's requests to the central server: status, latest version, login,
// tension history, ticket e-mail, client e-mail change and the data-file upload.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/metier/records_json.h"
#include "data/network/client.h"
#include "data/store/server_errors.h"
#include "data/store/sqlco.h"
#include "support/files.h"
#include "support/gofmt.h"
#include "support/json.h"
#include "support/log.h"

namespace store {

namespace fs = std::filesystem;
using support::Error;
using support::Errorf;
using support::Result;

namespace {

// The login answer.
struct LoginAnswer {
    std::string token;
    metier::User user;

    void DecodeJson(support::json::Decoder& d) { d.Field("token", token).Field("user", user); }
};

// Compact JSON, invalid UTF-8 replaced rather than failing.
std::string Compact(const support::json::Ordered& j) {
    // The fourth argument matters: the library's default handler throws on invalid UTF-8, and text
    // from the database or the keyboard could then abort a request. With the third argument false,
    // accented letters are sent as UTF-8 and not as escapes.
    return j.dump(-1, ' ', false, support::json::Ordered::error_handler_t::replace);
}

bool HasControlCharacter(std::string_view name) {
    // The cast is needed where char is signed: the first byte of "é", 0xC3, would read as -61,
    // fall below 0x20 and be taken for a control character.
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

}  // namespace

// Joins the outcome of an exchange with that of closing it, so neither hides the other. A lone
// error is returned unchanged and can still be tested with Is; when both exist they are merged as
// text through %v, and that test no longer finds them.
Error WithCloseError(const Error& main, const Error& closeErr) {
    if (!closeErr) {
        return main;
    }
    if (!main) {
        return closeErr;
    }
    return Errorf("main error: %v; close error: %v", main, closeErr);
}

// Loads the pointer once and returns a copy of the text, so a concurrent SetAPIURL cannot change
// it under the caller. Before the first SetAPIURL the pointer may be null, which gives an empty
// address.
std::string Sqlco::APIURL() const {
    auto url = apiURL_.load();
    return url ? *url : std::string();
}

void Sqlco::SetAPIURL(const std::string& url) {
    // Publishes a new constant string instead of editing the current one: a reader that already
    // holds the old pointer keeps a valid text.
    apiURL_.store(std::make_shared<const std::string>(url));
}

bool Sqlco::CheckConnect() {
    auto req = network::NewRequest("GET", APIURL() + "/status");
    if (!req) {
        return false;
    }
    // The status alone decides, so the content need not be kept.
    req->discardBody = true;
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        return false;
    }
    res->Close();  // a failed close changes nothing here
    // An answer that broke off is no sign that the server is there.
    return res->status == 200 && !res->bodyErr;
}

Result<std::string> Sqlco::GetLastVersion() {
    auto req = network::NewRequest("GET", APIURL() + "/version");
    if (!req) {
        return support::Fail(Errorf("erreur création requête HTTP: %w", req.error()));
    }
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        return support::Fail(Errorf("erreur requête API: %w", res.error()));
    }
    Error err;
    // The status is tested before the body, so a refusal that also broke off is reported by its
    // code.
    if (res->status != 200) {
        err = Errorf("erreur API, code: %d", res->status);
    } else if (res->bodyErr) {
        err = Errorf("erreur lecture réponse API: %w", res->bodyErr);
    }
    // Close runs on success and failure alike, and its error alone is enough to reject the
    // version. The body is moved out only afterwards.
    if (auto e = WithCloseError(err, res->Close())) {
        return support::Fail(e);
    }
    return std::move(res->body);
}

// The result has three outcomes: err set means the exchange failed; no err with accepted false
// means the server answered with a status other than 200; accepted true comes with the user and
// the token. Callers must look at err before reading a refusal into accepted.
metier::AuthAPIResult Sqlco::AuthenticateAPI(const std::string& login, const std::string& password) {
    metier::AuthAPIResult out;
    support::json::Ordered body;
    body["password"] = password;
    body["username"] = login;
    auto req = network::NewRequest("POST", APIURL() + "/auth", Compact(body));
    if (!req) {
        out.err = req.error();
        return out;
    }
    req->SetHeader("Content-Type", "application/json");
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        out.err = res.error();
        return out;
    }
    Error err;
    if (res->bodyErr) {
        // A refusal whose answer broke off is a failed exchange too.
        err = res->bodyErr;
    } else if (res->status == 200) {
        if (auto answer = support::json::Decode<LoginAnswer>(res->body)) {
            out.user = std::move(answer->user);
            out.token = std::move(answer->token);
            out.accepted = true;
        } else {
            err = answer.error();
        }
    }
    out.err = WithCloseError(err, res->Close());
    // A close error can arrive after a valid answer has filled the result. Clearing the three
    // fields keeps a failed exchange from carrying a usable token.
    if (out.err) {
        out.user = metier::User{};
        out.token.clear();
        out.accepted = false;
    }
    return out;
}

Result<std::vector<metier::TensionInfo>> Sqlco::GetClientTension(int64_t clientID, const std::string& token) {
    auto req = network::NewRequest("GET", support::Sprintf("%s%s/%d%s", APIURL(), "/client", clientID, "/tension"));
    if (!req) {
        return support::Fail(Errorf("création requête tension: %w", req.error()));
    }
    network::SetHeader(*req, token);
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        return support::Fail(Errorf("requête tension: %w", res.error()));
    }
    // Closed at once so that each return below leaves the response closed. The error is held back
    // and reported last: a bad status, a broken body or a decoding failure says more.
    const Error closeErr = res->Close();
    if (res->status != 200) {
        return support::Fail(Errorf("API tension, code %d", res->status));
    }
    if (res->bodyErr) {
        return support::Fail(Errorf("lecture réponse tension: %w", res->bodyErr));
    }
    auto infos = support::json::Decode<std::vector<metier::TensionInfo>>(res->body);
    if (!infos) {
        return support::Fail(Errorf("décodage réponse tension: %w", infos.error()));
    }
    if (closeErr) {
        return support::Fail(closeErr);
    }
    return std::move(*infos);
}

Error Sqlco::PostEmailTicket(const metier::Ticket& ticket, const std::string& token) {
    auto req = network::NewRequest("POST", APIURL() + "/email", Compact(metier::ToJson(ticket)));
    if (!req) {
        return Errorf("erreur création requête HTTP: %w", req.error());
    }
    req->SetHeader("Content-Type", "application/json");
    network::SetHeader(*req, token);
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        // A timeout gets its own fixed error so that callers can tell it from other failures,
        // whose cause is wrapped in a message.
        if (res.error().Is(network::ErrTimeout)) {
            return ErrTimeoutHTTP;
        }
        return Errorf("erreur requête HTTP: %w", res.error());
    }
    Error err;
    if (res->status != 200) {
        err = Errorf("erreur serveur: statut %d", res->status);
    } else if (res->bodyErr) {
        err = Errorf("erreur lecture réponse: %w", res->bodyErr);
    }
    return WithCloseError(err, res->Close());
}

// Uses the same path as PostEmailTicket; the PUT method is what distinguishes an address change
// from a ticket to send. It leaves the local database alone.
Error Sqlco::PutClientEmail(int64_t clientID, const std::string& email, const std::string& token) {
    support::json::Ordered body;
    body["clientID"] = clientID;
    body["email"] = email;
    auto req = network::NewRequest("PUT", APIURL() + "/email", Compact(body));
    if (!req) {
        return Errorf("erreur de création de requête : %w", req.error());
    }
    req->SetHeader("Content-Type", "application/json");
    network::SetHeader(*req, token);
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        return Errorf("erreur d'exécution de la requête : %w", res.error());
    }
    Error err;
    if (res->status != 200) {
        // A failed read keeps what was read.
        err = Errorf("échec de la mise à jour : %s", res->body);
    } else if (res->bodyErr) {
        err = Errorf("échec de lecture de la réponse : %w", res->bodyErr);
    }
    return WithCloseError(err, res->Close());
}

namespace {

// The bytes of a database file to send. A file with a write-ahead log beside it
// misses the transactions still in the log: it goes as a copy made through
// SQLite, whole in one file. A file SQLite cannot copy (a damaged one) goes as
// it is, with what it holds.
Result<std::string> ReadDatabase(const fs::path& file) {
    std::error_code ec;
    const fs::path log = file.string() + "-wal";
    // The order counts: file_size sets or clears ec before ec is tested. A missing log sets it and
    // an empty log gives size 0; in both cases nothing is pending and the file can be read
    // directly.
    if (fs::file_size(log, ec) == 0 || ec) {
        return support::files::ReadFile(file);
    }
    // The name ends in ".envoi", so a copy left behind by an interrupted run is not picked up by
    // the extension test in PostDBFiles.
    const fs::path copy = file.string() + ".envoi";
    if (auto err = sql::Backup(file.string(), copy.string())) {
        support::log::Printf("fichier %s envoyé sans son journal : %v", file.filename().string(), err);
        return support::files::ReadFile(file);
    }
    // The result is tested only by the caller, so the temporary copy is removed even when reading
    // it failed.
    auto data = support::files::ReadFile(copy);
    ::unlink(copy.c_str());
    return data;
}

}  // namespace

// Sends the database files one by one and stops at the first failure. Files sent before it stay
// sent and no progress is recorded, so another call starts again from the first name.
Error Sqlco::PostDBFiles(const std::string& dataPath, const std::string& token) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // The listing is completed before any upload because ReadDatabase may create and delete copies
    // in this same directory. The error-code forms do not throw; a failure ends the loop and is
    // caught by the test after it.
    for (fs::directory_iterator it(dataPath, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(*it);
    }
    if (ec) {
        return Errorf("échec lecture répertoire %s: %w", dataPath,
                      support::files::ErrnoError("open", dataPath, ec.value()));
    }
    // Directory order is unspecified; sorting makes the sending order, and so the file at which a
    // failure stops, repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });

    auto client = network::GetLongTimeoutClient();
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        std::error_code dirErr;
        if (entry.is_directory(dirErr)) {
            continue;
        }
        // The last extension must be exactly ".db": "caisse.db" is sent, while "caisse.db-wal" and
        // "caisse.DB" are passed over.
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.substr(dot) != ".db") {
            continue;
        }
        if (HasControlCharacter(name)) {
            // Such a name cannot travel in a header line.
            support::log::Printf("fichier %q non envoyé : nom avec un caractère de contrôle", name);
            continue;
        }
        auto data = ReadDatabase(entry.path());
        if (!data) {
            return Errorf("échec lecture fichier %s: %w", name, data.error());
        }
        // The address is read again for each file, so a SetAPIURL during the upload applies from
        // the next file on. The content is moved, not copied, as a database can be large.
        auto req = network::NewRequest("POST", APIURL() + "/db", std::move(*data));
        if (!req) {
            return Errorf("erreur création requête HTTP: %w", req.error());
        }
        network::SetHeader(*req, token);
        req->SetHeader("Content-Type", "application/octet-stream");
        req->SetHeader("X-File-Name", name);
        auto res = client->Do(*req);
        if (!res) {
            return Errorf("échec requête POST pour %s: %w", name, res.error());
        }
        res->Close();  // a failed close changes nothing here
        if (res->status != 200) {
            return Errorf("échec API pour %s: %s - %s", name, res->statusLine, res->body);
        }
        if (res->bodyErr) {
            return Errorf("échec lecture réponse pour %s: %w", name, res->bodyErr);
        }
    }
    return {};
}

}  // namespace store
