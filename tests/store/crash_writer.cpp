// A till that never stops selling: opens the store on a data folder and stores
// sale after sale (an unfinished sale with its lines, then the finished sale in
// place of it) until it is killed, saying "sold" after each. The crash test
// kills it at random points.
//
// Each finished sale carries what a checker needs: v_caisse holds the id of the
// unfinished sale it replaced and v_rendu its number of lines.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/store/sqlco.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER SEED\n", argv[0]);
        return 2;
    }
    auto s = store::OpenDB(argv[1]);
    if (!s) {
        std::fprintf(stderr, "open: %s\n", s.error().message().c_str());
        return 1;
    }
    if (auto err = (*s)->Migrate()) {
        std::fprintf(stderr, "migrate: %s\n", err.message().c_str());
        return 1;
    }
    std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        metier::Client client;
        client.ID = 1;
        client.PdvID = 1;
        auto temp = (*s)->CreateTempVente(client);
        if (!temp) {
            std::fprintf(stderr, "temp: %s\n", temp.error().message().c_str());
            return 1;
        }
        const int n = 1 + static_cast<int>(rng() % 12);
        std::vector<metier::VenteD> lines;
        int64_t total = 0;
        for (int i = 0; i < n; ++i) {
            metier::VenteD l;
            l.Vid = *temp;
            l.ProduitID = 100 + i;
            l.CodeProduit = "code" + std::to_string(i);
            l.Quantite = 1 + static_cast<int64_t>(rng() % 3);
            l.Prix = 200;
            l.Participation = 10 * (i + 1);
            l.PartPourcent = 50;
            total += l.Quantite * l.Participation;
            auto id = (*s)->CreateTempVenteD(l);
            if (!id) {
                std::fprintf(stderr, "line: %s\n", id.error().message().c_str());
                return 1;
            }
            l.ID = *id;
            lines.push_back(l);
        }
        vente::Model sale;
        sale.PdvID = 1;
        sale.ClientID = 1;
        sale.Date = support::Now();
        sale.Total = total;
        sale.Rendu = n;
        sale.Caisse = *temp;
        sale.FaitPar = 1;
        sale.MpEsp = total;
        sale.TotalReel = 200 * n;
        auto ticket = (*s)->PostLocalVente(sale, lines, *temp);
        if (!ticket) {
            std::fprintf(stderr, "post: %s\n", ticket.error().message().c_str());
            return 1;
        }
        std::printf("sold\n");
        std::fflush(stdout);
    }
}
