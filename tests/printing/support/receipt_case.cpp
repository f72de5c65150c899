/*
 * Turns case folders on disk into ReceiptCase values for the printing tests. CaseNames finds the
 * folders, and LoadCase parses one folder's case.json through the Read helpers, then adds the
 * expected output if its files are there. Missing optional keys fall back to zero, empty text or
 * false, so a case needs to state only what matters to it. A file that cannot be opened, a
 * malformed time or a missing required key ends in an exception.
 */
#include "receipt_case.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace printtest {

namespace {

using nlohmann::json;

std::shared_ptr<metier::Produit> ReadArticle(const json& j) {
    auto p = std::make_shared<metier::Produit>();
    // The type of the default decides the type read: a plain 0 would read the number as int and
    // cut large values, hence int64_t{0}.
    p->ID = j.value("ID", int64_t{0});
    p->Code = j.value("Code", "");
    p->Nom = j.value("Nom", "");
    p->Quantite = j.value("Quantite", int64_t{0});
    p->PrixReelCentimes = j.value("PrixReelCentimes", int64_t{0});
    p->ParticipationCentimes = j.value("ParticipationCentimes", int64_t{0});
    p->Montant = j.value("Montant", int64_t{0});
    p->VenduPoids = j.value("VenduPoids", false);
    // The two discounts are assigned only when their key is present, so a case can tell "no
    // discount given" from a discount of 0.
    if (j.contains("RemisePourcent")) {
        p->RemisePourcent = j.at("RemisePourcent").get<int64_t>();
    }
    if (j.contains("RemiseMontant")) {
        p->RemiseMontant = j.at("RemiseMontant").get<int64_t>();
    }
    return p;
}

// An absent key gives a default Time, while a key whose text does not parse throws instead of
// passing for an absent one.
support::Time ReadTime(const json& j, const char* key) {
    if (!j.contains(key)) {
        return {};
    }
    auto t = support::ParseRFC3339(j.at(key).get<std::string>());
    if (!t) {
        throw std::runtime_error("bad time in case: " + t.error().message());
    }
    return *t;
}

metier::Ticket ReadTicket(const json& j) {
    metier::Ticket t;
    t.VenteID = j.value("VenteID", int64_t{0});
    t.ClientID = j.value("ClientID", int64_t{0});
    t.ClientInitiales = j.value("ClientInitiales", "");
    t.PdvNom = j.value("PdvNom", "");
    t.PdvAdresse = j.value("PdvAdresse", "");
    t.PdvCP = j.value("PdvCP", "");
    t.PdvVille = j.value("PdvVille", "");
    t.PdvTel = j.value("PdvTel", "");
    t.PdvMail = j.value("PdvMail", "");
    t.PdvLastTicket = j.value("PdvLastTicket", int64_t{0});
    t.Hote = j.value("Hote", "");
    t.PrixTotal = j.value("PrixTotal", int64_t{0});
    t.ParticipationTotale = j.value("ParticipationTotale", int64_t{0});
    t.PayEsp = j.value("PayEsp", int64_t{0});
    t.PayChq = j.value("PayChq", int64_t{0});
    t.PayCb = j.value("PayCb", int64_t{0});
    t.PayAutre = j.value("PayAutre", int64_t{0});
    t.PayR1 = j.value("PayR1", int64_t{0});
    t.PayR2 = j.value("PayR2", int64_t{0});
    t.PayR3 = j.value("PayR3", int64_t{0});
    t.PayR4 = j.value("PayR4", int64_t{0});
    t.Rendu = j.value("Rendu", int64_t{0});
    t.BudgetRestant = j.value("BudgetRestant", int64_t{0});
    t.IsRemisePourcent = j.value("IsRemisePourcent", false);
    t.Date = ReadTime(j, "Date");
    if (j.contains("Libelles")) {
        const auto labels = j.at("Libelles").get<std::vector<std::string>>();
        // Takes at most four labels: a fifth is ignored, and with fewer the remaining slots keep
        // their defaults.
        for (size_t i = 0; i < labels.size() && i < 4; ++i) {
            t.Libelles.values[i] = labels[i];
        }
    }
    // Articles must be filled before the groups, which refer to them by position.
    for (const auto& a : j.value("Articles", json::array())) {
        t.Articles.push_back(ReadArticle(a));
    }
    if (j.contains("Groupes")) {
        std::vector<categorie::Groupe<std::shared_ptr<const metier::Produit>>> groups;
        for (const auto& g : j.at("Groupes")) {
            categorie::Groupe<std::shared_ptr<const metier::Produit>> group;
            group.Libelle = g.value("Libelle", "");
            for (const auto& index : g.at("Lignes")) {
                // Indices count from 0, so [0, 2] picks the first and third article. The group
                // shares the ticket's own article objects rather than copies, and at() throws on
                // an index past the end.
                group.Lignes.push_back(t.Articles.at(index.get<size_t>()));
            }
            groups.push_back(std::move(group));
        }
        t.Groupes = std::move(groups);
    }
    return t;
}

}  // namespace

// Binary mode keeps every byte as stored, which exact comparisons of receipts need. An empty file
// gives an empty string.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::filesystem::path& file, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read back at once.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

ReceiptCase LoadCase(const std::filesystem::path& folder) {
    const json j = json::parse(ReadText(folder / "case.json"));
    ReceiptCase c;
    // The name is the last path component, so the folder must come without a trailing slash, which
    // would make it empty.
    c.name = folder.filename().string();
    const json& s = j.at("settings");
    c.settings.selectedPrinter = s.value("printer", "");
    c.settings.profile = printconf::GetProfileByName(s.value("profile", ""));
    c.settings.charsPerLine = s.value("charsPerLine", 0);
    c.settings.printBudgetAndDate = s.value("budgetDate", 0);
    c.settings.numberOfPrints = s.value("copies", 0);
    c.now = ReadTime(j, "now");
    c.ticket = ReadTicket(j.at("ticket"));
    if (std::filesystem::exists(folder / "expected.txt")) {
        c.expectedDocs = ReadText(folder / "expected.txt");
    }
    // The presence of error.txt marks a case that must fail: without it expectedError stays unset,
    // while an empty file still sets it, to an empty message.
    if (std::filesystem::exists(folder / "error.txt")) {
        std::string e = ReadText(folder / "error.txt");
        // Drops one final line feed, the one editors add, so that the rest compares exactly with
        // the message.
        if (!e.empty() && e.back() == '\n') {
            e.pop_back();
        }
        c.expectedError = e;
    }
    return c;
}

std::vector<std::string> CaseNames(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_directory() && std::filesystem::exists(entry.path() / "case.json")) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no defined order; sorting gives the same list on each run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace printtest
