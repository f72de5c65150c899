// A till that never stops selling, through the sale core over the real store:
// the client screen rebuilds the waiting list, a client's sale starts (or a parked
// one is taken back and its basket reloaded), products go in and out of the
// basket, and the basket is either parked or paid and stored, then the client
// leaves the list. It runs until it is killed; the crash test kills it at random
// points.
//
// Each stored sale carries what a checker needs: the change is the id of the
// unfinished sale that held the basket, the cheque amount its number of lines.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/cfg/preferences.h"
#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/ticket.h"
#include "data/store/sqlco.h"
#include "support/gofmt.h"
#include "support/money.h"

namespace {

void Must(const support::Error& err, const char* what) {
    if (err) {
        std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
        std::fflush(stderr);
        std::_Exit(1);  // the screen tasks still wait on their channels
    }
}

std::string Euros(int64_t cents) {
    return support::Sprintf("%d.%02d", cents / 100, cents % 100);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER SEED\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    ::setenv("XDG_CONFIG_HOME", (dir / "conf").c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto s = store::OpenDB(dir.string());
    if (!s) {
        std::fprintf(stderr, "open: %s\n", s.error().message().c_str());
        return 1;
    }
    Must((*s)->Migrate(), "migrate");
    Must(metier::Setup(*s, "http://127.0.0.1:9"), "setup");
    auto pdv = (*s)->GetPdvByID(1);
    if (!pdv) {
        std::fprintf(stderr, "pdv: %s\n", pdv.error().message().c_str());
        return 1;
    }
    metier::GetSession().SetCurrentPdv(std::make_shared<const metier::Pdv>(*pdv));
    metier::User user;
    user.ID = 1;
    user.PdvID = 1;
    metier::GetSession().SetCurrentUser(std::make_shared<const metier::User>(user));

    support::Chan<metier::ScreenSignal> panierChan, totalChan;
    support::Chan<std::string> messageChan;
    std::thread([&] {
        while (panierChan.Recv()) {
        }
    }).detach();
    std::thread([&] {
        while (totalChan.Recv()) {
        }
    }).detach();
    std::thread([&] {
        while (messageChan.Recv()) {
        }
    }).detach();

    std::mt19937 rng(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        // The client screen.
        Must(metier::GetEnAttentes(), "waiting list");
        const int64_t id = 1 + static_cast<int64_t>(rng() % 5);
        Must(metier::StartVente(id), "start");
        std::shared_ptr<metier::Client> c = metier::CurrentClient;
        // The basket screen.
        Must(metier::LoadPanier(c), "load");
        const int adds = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < adds; ++i) {
            const std::string code = "p" + std::to_string(1 + rng() % 20);
            Must(c->Panier->AddPanier(code, std::to_string(1 + rng() % 3), "", false, &panierChan, &totalChan,
                                      &messageChan),
                 "add");
        }
        if (rng() % 4 == 0 && c->VisiblePanierLength() > 0) {
            Must(c->Panier->RemoveProduitByIndex(static_cast<int64_t>(rng() % 2), &panierChan, &totalChan), "remove");
        }
        if (rng() % 3 == 0) {
            Must(metier::AddClientAttente(c), "park");
            continue;
        }
        // The payment screen: it reloads the basket, then takes the payments.
        Must(metier::LoadPanier(c), "reload");
        const int64_t lines = static_cast<int64_t>(c->Panier->Produits.size());
        const int64_t total = c->Panier->ParticipationTotale;
        Must(c->AddPaiement("Chèque", Euros(lines)), "cheque");
        Must(c->AddPaiement("Espèces", Euros(total - lines + c->Panier->VenteID)), "cash");
        auto ticket = metier::NewTicket(0);
        if (!ticket) {
            Must(ticket.error(), "ticket");
        }
        auto number = metier::PostVente(*ticket);
        if (!number) {
            Must(number.error(), "post");
        }
        std::printf("stored\n");
        std::fflush(stdout);
        Must(metier::RemoveClientAttente(c), "leave");
    }
}
