#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "core/metier/records.h"
#include "screens/panier/state.h"
#include "testsupport/memory_store.h"

#include "core/cfg/preferences.h"
#include "core/metier/session.h"
#include "screens/panier/basketmodel.h"
#include "screens/panier/baskettable.h"
#include "screens/widgets/dialog.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/table.h"
#include "screens/widgets/window.h"

namespace panier_test {

// The products "Riz long" and "Lait demi-écrémé" of the tests that add them.
constexpr int64_t kRiz = 10;
constexpr int64_t kLait = 11;

// The basket screen as the till shows it, built once for the test binary (its
// parts live for the whole process, as in the till): the left part, the totals
// box and the numeric pad in a main window with the basket key map, the monitor
// and the totals task running on the screen channels, and a task that takes
// the events sent to the state machine.
class BasketTest : public ::testing::Test {
public:
    // The category every product of the fixture belongs to.
    static constexpr int64_t kCategorie = 7;

    void SetUp() override;
    void TearDown() override;

    // A product of point of sale 1 with one code; price and participation in cents.
    metier::Produit AddProduit(int64_t id, const std::string& nom, const std::string& code, int64_t prix,
                               int64_t participation, bool poids = false,
                               const std::function<void(metier::Produit&)>& tweak = nullptr);
    // Shows the basket screen again for the current client (a later showing).
    void Show();
    // The end of a reload begun with metier::PanierEdits.BeginReload, as the
    // till makes it: the stored lines read and priced again become the basket's
    // lines, the changes held meanwhile run, then the screen is shown again.
    void EndReload();
    // Types the text into the focused widget (ASCII only), then presses the key.
    void Type(const std::string& text);
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Types a code into the code entry and presses Enter; waits for the line.
    void Scan(const std::string& code, const std::string& qte = {});
    // Sets a preference and saves it.
    static void SetRemisePourcent(bool on);

    // The visible basket rows' texts of a column.
    static std::vector<std::string> Column(int column);
    static int Rows();
    static std::string Cell(int row, int column);
    static std::string Info(int column);
    static QWidget* Focused();
    static std::string FocusedName();

    // The dialogs shown now.
    ecran::widgets::ConfirmDialog* WaitConfirm();
    ecran::widgets::MessageDialog* WaitError();
    bool NoDialog() const;

    static std::shared_ptr<metier::Client> Current();
    std::vector<std::string> Events();

    std::shared_ptr<testsupport::MemoryStore> store;
    std::shared_ptr<metier::Client> client;
    static ecran::widgets::Window* window;
    static std::atomic<int> tones;
    static ecran::panier::Channels chans;
};

}  // namespace panier_test
