#include "core/metier/tension.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/metier/records.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace metier {

namespace {

// The fetch tasks still running.
std::mutex tasksMu;
std::condition_variable tasksCv;
int tasksRunning = 0;

std::string Jour(const support::Time& t) {
    return support::FormatDate(t, support::DateLayout::SlashYYYY);
}

std::string Achat(const TensionInfo& info, bool venduPoids) {
    return Jour(info.Jour) + " : " + formatQteTension(info.QteTotale, venduPoids);
}

}  // namespace

std::string formatQteTension(int64_t quantite, bool venduPoids) {
    if (venduPoids) {
        return support::Sprintf("%v kg", static_cast<double>(quantite) / 1000);
    }
    return support::Sprintf("%d", quantite);
}

void fetchTension(const std::shared_ptr<Client>& client) {
    if (!client) {
        return;
    }
    // The task fills this very record, even when it is no longer the current client.
    std::shared_ptr<Client> self = client;
    {
        std::lock_guard lk(tasksMu);
        ++tasksRunning;
    }
    // Asking whether the server answers is a request too, up to the request
    // time-out when it stays silent: it runs on the task, never on the caller's
    // thread (the GUI thread when a sale starts).
    std::thread([self = std::move(self), store = GetStore()]() mutable {
        if (store->CheckConnect()) {
            const std::string token = GetSession().GetToken();
            auto infos = store->GetClientTension(self->ID, token);
            if (!infos) {
                support::log::Printf("fetch tension client %d : %v", self->ID, infos.error());
            } else {
                std::map<int64_t, std::vector<TensionInfo>> byProduit;
                for (const auto& info : *infos) {
                    byProduit[info.ProduitID].push_back(info);
                }
                std::lock_guard lk(self->tensionMu);
                self->tensionInfos = std::move(byProduit);
                self->tensionChecked = true;
            }
        }
        // Let go of the client and the store before saying the task is done, so
        // that whoever waits for it may end the store and the process.
        self.reset();
        store.reset();
        std::lock_guard lk(tasksMu);
        --tasksRunning;
        tasksCv.notify_all();
    }).detach();
}

TensionLookup Client::TensionFor(int64_t produitID) const {
    std::lock_guard lk(tensionMu);
    TensionLookup out;
    out.checked = tensionChecked;
    if (tensionInfos) {
        if (const auto it = tensionInfos->find(produitID); it != tensionInfos->end()) {
            out.infos = it->second;
            out.found = true;
        }
    }
    return out;
}

std::string TensionAlert::Title() const {
    return "\u26a0 SOUS TENSION \u2014 " + ProduitNom;
}

std::string TensionAlert::Detail() const {
    if (!Checked) {
        return "historique non vérifié (hors ligne)";
    }
    if (!Found || Infos.empty()) {
        return "aucun achat antérieur de ce client";
    }
    std::string text = "dernier achat le " + Achat(Infos[0], VenduPoids);
    if (Infos.size() == 2) {
        text += ", précédent le " + Achat(Infos[1], VenduPoids);
    }
    return text;
}

bool WaitTensionForTest(std::chrono::milliseconds timeout) {
    std::unique_lock lk(tasksMu);
    return tasksCv.wait_for(lk, timeout, [] { return tasksRunning == 0; });
}

}  // namespace metier
