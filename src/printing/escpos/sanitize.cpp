/*
 * Builds the copy of a ticket that the receipt is printed from and cleans its texts in place. The
 * articles sit behind shared pointers to const records, so a Copier duplicates each one before
 * cleaning it.
 */
#include "printing/escpos/sanitize.h"

#include <unordered_map>

#include "printing/escpos/encode.h"

namespace escpos {

namespace {

using Article = std::shared_ptr<const metier::Produit>;

// Line breaks and tabs become blanks, so that words stay apart; every other
// control character goes.
void Clean(std::string& s) {
    // Blanks go in first, because DropControls alone would join the words: "a\tb" has to give "a
    // b", not "ab".
    for (char& c : s) {
        if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f') {
            c = ' ';
        }
    }
    s = DropControls(s, false);
}

class Copier {
public:
    Article Copy(const Article& a) {
        if (!a) {
            return a;
        }
        // An article listed twice, or in both Articles and Groupes, gets one shared copy. The raw
        // pointer stays valid as a key because the caller's ticket still holds the original.
        auto [it, fresh] = copies_.try_emplace(a.get());
        if (fresh) {
            auto copy = std::make_shared<metier::Produit>(*a);
            Clean(copy->Code);
            Clean(copy->Nom);
            it->second = std::move(copy);
        }
        return it->second;
    }

private:
    std::unordered_map<const metier::Produit*, Article> copies_;
};

}  // namespace

metier::Ticket CleanTicket(const metier::Ticket& ticket) {
    metier::Ticket t = ticket;
    for (std::string* s :
         {&t.ClientInitiales, &t.PdvNom, &t.PdvAdresse, &t.PdvCP, &t.PdvVille, &t.PdvTel, &t.PdvMail, &t.Hote}) {
        Clean(*s);
    }
    for (auto& label : t.Libelles.values) {
        Clean(label);
    }
    Copier copier;
    for (auto& a : t.Articles) {
        a = copier.Copy(a);
    }
    if (t.Groupes) {
        for (auto& g : *t.Groupes) {
            Clean(g.Libelle);
            for (auto& a : g.Lignes) {
                a = copier.Copy(a);
            }
        }
    }
    return t;
}

}  // namespace escpos
