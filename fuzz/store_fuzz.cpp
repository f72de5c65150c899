// The store's reads over a damaged database file: the input is the whole file.
// Opening may fail, and so may any read; nothing may crash or misbehave.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/store/sqlco.h"

namespace {

// Creates the folder on the first call and returns the same one for the rest of the process, so
// successive inputs reuse the same file names.
const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "caisse-fuzz-store-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the path must be built from it
        // afterwards.
        if (::mkdtemp(templ.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::filesystem::path(templ);
    }();
    return dir;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Results are dropped, errors included: a read may fail, and the next ones still run on the same
// store.
void Reads(store::Sqlco& s) {
    (void)s.Migrate();
    (void)s.GetPdvByID(1);
    (void)s.Authenticate("caisse", "secret");
    for (const int64_t id : {1, 2, 3}) {
        (void)s.GetClient(id, 1);
        (void)s.GetClientTarifs(id);
        (void)s.GetProduit(id, 1, "");
        (void)s.GetVentesD(id);
        (void)s.GetCategoryName(id);
    }
    (void)s.GetProduitByCode("3017620422003", 1);
    if (const auto cats = s.GetCategories()) {
        size_t n = 0;
        for (const auto& c : *cats) {
            // Follows the parents of the first 8 categories at most, which bounds the work when a
            // file yields a long list.
            if (++n > 8) {
                break;
            }
            (void)s.GetParentCategories(c.ID);
        }
    }
    (void)s.GetParentCategories(4);
    (void)s.GetVentesEnCours(1);
    (void)s.GetAllVentes(1);
    (void)s.CountVentes(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& dir = Folder();
    std::error_code ec;
    // SQLite can apply a leftover journal or write-ahead log to the database beside it, so these
    // go before the new file is opened; otherwise one input could alter the next. A missing file
    // is not an error here.
    for (const char* name : {"caisse.db-journal", "caisse.db-wal", "caisse.db-shm"}) {
        std::filesystem::remove(dir / name, ec);
    }
    WriteFile(dir / "caisse.db", data, size);
    if (auto s = store::OpenDB(dir.string())) {
        Reads(**s);
        (void)store::CloseDB(**s);
    }
    return 0;
}
