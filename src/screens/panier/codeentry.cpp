#include "screens/panier/codeentry.h"

#include <functional>
#include <optional>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include "core/cfg/preferences.h"
#include "core/metier/errors.h"
#include "core/metier/gate.h"
#include "core/metier/quantite.h"
#include "core/metier/state.h"
#include "screens/panier/baskettable.h"
#include "screens/panier/keys.h"
#include "screens/panier/manager.h"
#include "screens/panier/state.h"
#include "screens/panier/tables.h"
#include "screens/style/theme.h"
#include "screens/widgets/background.h"
#include "screens/widgets/dialogs.h"
#include "screens/widgets/entry.h"
#include "support/utf8.h"

namespace ecran::panier {

panierUI Panier;

namespace {

// Selects the whole text of an entry the next time it gets the focus back (an
// error dialog takes the focus, and a line edit drops its selection then).
class SelectOnRefocus : public QObject {
public:
    explicit SelectOnRefocus(QLineEdit* entry) : QObject(entry) { entry->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto* entry = static_cast<QLineEdit*>(watched);
            QPointer<QLineEdit> e = entry;
            QMetaObject::invokeMethod(
                entry,
                [e] {
                    if (e) {
                        e->selectAll();
                    }
                },
                Qt::QueuedConnection);
            entry->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// Selects the entry's whole text now, or when it gets the focus back: the next
// typing replaces a refused text instead of adding to it.
void SelectWhole(QLineEdit* entry) {
    if (entry->hasFocus()) {
        entry->selectAll();
    } else {
        new SelectOnRefocus(entry);
    }
}

void ShowErrorKeepingSelection(const support::Error& err, QLineEdit* entry) {
    widgets::ShowError(err);
    SelectWhole(entry);
}

// Whether the entry's submission came from Tab. The entry's Tab flag is only
// brought up to date after its own handling of a key, so during an Enter
// submission it still tells about the key before; a Tab submission is also
// the only one that finds the focus already moved on.
bool LeftWithTab(widgets::CustomEntry* e) {
    return e->IsTabTriggered() && !e->hasFocus();
}

QString Text(widgets::CustomEntry* e) {
    return e ? e->text() : QString();
}

std::shared_ptr<metier::Client> Current() {
    return metier::CurrentClient.load();
}

support::Error Add(const std::string& code, const std::string& qte, const std::string& remise, bool confirmed) {
    auto client = Current();
    if (!client || !client->Panier) {
        return metier::ErrCurrentClientNil;
    }
    const Channels& ch = Bound().chans;
    return client->Panier->AddPanier(code, qte, remise, confirmed, ch.panier, ch.total, ch.message);
}

// The screen after an add that waited for the basket's reload: the entries may
// already hold the next code, so they stay as they are.
void updateTablesAfterHeldAdd() {
    updateTablePanier();
    updateTensionBanner();
    updateBtnsState();
    if (Tables) {
        Tables->SelectedRow = AllLinesCount() - 1;
        Tables->Panier->Select(Tables->SelectedRow);
    }
}

// Adds the product with the confirmed flag set, at once or after the basket's
// reload, and reports.
void AddConfirmed(const std::string& code, const std::string& qte, const std::string& remise) {
    auto held = std::make_shared<bool>(false);
    const bool ran = metier::PanierEdits.Edit([code, qte, remise, held] {
        if (auto again = Add(code, qte, remise, true)) {
            widgets::ShowError(again);
        } else if (*held) {
            updateTablesAfterHeldAdd();
        } else {
            updateTablesAfterAdd();
        }
    });
    *held = !ran;
}

// Adds, then reports. held: the add waited for the basket's reload, and the
// entries were emptied when the code was taken.
void AddAndReport(const std::string& code, const std::string& qte, const std::string& remise, bool held) {
    const support::Error err = Add(code, qte, remise, false);
    if (!err) {
        if (held) {
            updateTablesAfterHeldAdd();
        } else {
            updateTablesAfterAdd();
        }
        return;
    }
    // A failed add has cleared the basket's alert.
    updateTensionBanner();
    if (err.Is(metier::ErrQuantityOver100)) {
        widgets::ShowConfirm("Attention", err.message(), "Non", "Oui", [code, qte, remise](bool yes) {
            if (yes) {
                AddConfirmed(code, qte, remise);
            }
        });
        return;
    }
    if (held) {
        widgets::ShowError(err);
        return;
    }
    widgets::CustomEntry* entry = Panier.CodeEntry;
    entry->selectAll();
    if (LeftWithTab(entry)) {
        entry->setFocus(Qt::OtherFocusReason);
    }
    ShowErrorKeepingSelection(err, entry);
}

// Steps after the code's trimming: add, then report. While the basket is being
// reloaded the add waits for the reload's end (nothing scanned is lost), and the
// entries are emptied for the next code at once.
void SubmitTrimmedCode(const std::string& code) {
    const std::string qte = Text(Panier.QuantityEntry).toStdString();
    const std::string remise = Text(Panier.RemiseEntry).toStdString();
    auto held = std::make_shared<bool>(false);
    const bool ran = metier::PanierEdits.Edit([code, qte, remise, held] { AddAndReport(code, qte, remise, *held); });
    if (!ran) {
        *held = true;
        updateEntries();
    }
}

// The code entry's submit action, also run for the code waiting when the
// quantity or discount entry is submitted.
void SubmitCode(const QString& text) {
    widgets::CustomEntry* entry = Panier.CodeEntry;
    const QString trimmed = QString::fromStdString(std::string(support::utf8::TrimSpace(text.toStdString())));
    if (trimmed != entry->text()) {
        entry->setText(trimmed);
    }
    if (trimmed.isEmpty()) {
        return;
    }
    SubmitTrimmedCode(trimmed.toStdString());
}

// After a quantity or discount entry acted: the code entry takes the focus,
// unless the entry was left with Tab.
void FocusCodeUnlessTab(widgets::CustomEntry* from) {
    if (!LeftWithTab(from)) {
        Panier.CodeEntry->setFocus(Qt::OtherFocusReason);
    }
}

// Runs change on the line whose stored line is line (none: ErrAucuneLigne, the
// change is refused). While the basket is being reloaded the change waits for
// the reload's end and finds its line then; a line gone by then is
// ErrLigneAbsente.
support::Error ChangeLine(std::optional<int64_t> line, std::function<support::Error(metier::Produit*)> change) {
    if (!line) {
        return ErrAucuneLigne;
    }
    return ChangeBasket([id = *line, change = std::move(change)]() -> support::Error {
        auto p = LineByID(id);
        if (!p) {
            return ErrLigneAbsente;
        }
        return change(p.get());
    });
}

support::Error SetQuantity(std::optional<int64_t> line, const std::string& text, bool confirmed);

// The question about a quantity above 100 whose change waited for the basket's
// reload: "Oui" sets it on the same line. The quantity entry was emptied when
// the change was taken and is left as it is (it may hold the next one).
void AskHeldLargeQuantity(const support::Error& err, std::optional<int64_t> line, const std::string& text) {
    widgets::ShowConfirm("Attention", err.message(), "Non", "Oui", [line, text](bool yes) {
        if (!yes) {
            return;
        }
        if (auto again = SetQuantity(line, text, true)) {
            widgets::ShowError(again);
        }
    });
}

// Sets the quantity of that line. A change that waited for the basket's reload
// asks its question about a quantity above 100 itself when it runs.
support::Error SetQuantity(std::optional<int64_t> line, const std::string& text, bool confirmed) {
    // Set once this call returned: a change running after that was held.
    auto returned = std::make_shared<bool>(false);
    support::Error outcome = ChangeLine(line, [text, confirmed, line, returned](metier::Produit* p) -> support::Error {
        if (auto err = metier::EnterQuantity(text, p, confirmed)) {
            if (*returned && err.Is(metier::ErrQuantityOver100)) {
                AskHeldLargeQuantity(err, line, text);
                return {};
            }
            return err;
        }
        if (auto client = Current()) {
            client->RefreshPanier();
        }
        updatePanier();
        return {};
    });
    *returned = true;
    return outcome;
}

void SubmitQuantity(const QString& text) {
    widgets::CustomEntry* entry = Panier.QuantityEntry;
    if (!Text(Panier.CodeEntry).isEmpty()) {
        SubmitCode(Panier.CodeEntry->text());
        FocusCodeUnlessTab(entry);
        return;
    }
    if (support::utf8::TrimSpace(text.toStdString()).empty()) {
        return;
    }
    const std::string typed = text.toStdString();
    // The line is the one selected now, whatever is selected when the change runs.
    const std::optional<int64_t> line = selectedLineID();
    const support::Error err = SetQuantity(line, typed, false);
    if (!err) {
        entry->clear();
        FocusCodeUnlessTab(entry);
        return;
    }
    if (err.Is(metier::ErrQuantityOver100)) {
        widgets::ShowConfirm("Attention", err.message(), "Non", "Oui", [typed, line](bool yes) {
            widgets::CustomEntry* e = Panier.QuantityEntry;
            if (!yes) {
                SelectWhole(e);
                return;
            }
            if (auto again = SetQuantity(line, typed, true)) {
                ShowErrorKeepingSelection(again, e);
            } else {
                e->clear();
            }
        });
        return;
    }
    ShowErrorKeepingSelection(err, entry);
}

void SubmitRemise(const QString& text) {
    widgets::CustomEntry* entry = Panier.RemiseEntry;
    if (!Text(Panier.CodeEntry).isEmpty()) {
        SubmitCode(Panier.CodeEntry->text());
        FocusCodeUnlessTab(entry);
        return;
    }
    const std::string trimmed(support::utf8::TrimSpace(text.toStdString()));
    if (auto err = updateRemise(cfg::IsRemisePourcent(), trimmed)) {
        ShowErrorKeepingSelection(err, entry);
        return;
    }
    entry->clear();
    FocusCodeUnlessTab(entry);
}

widgets::CustomEntry* MakeEntry(const char* id, const char* next, const char* placeholder) {
    const std::string nextID = next;
    auto* entry = widgets::NewCustomEntry(
        id, true, [nextID](QKeyEvent* e) { handleKeys(e, nextID); }, handleShortcut);
    if (placeholder) {
        entry->setPlaceholderText(QString::fromUtf8(placeholder));
    }
    return entry;
}

void createCodeEntry() {
    Panier.CodeEntry = MakeEntry("codeCE", "qteCE", "Entrez le code produit");
    Panier.CodeEntry->SetOnSubmitted(SubmitCode);
    auto* block = new widgets::Background(0);
    block->setObjectName(QStringLiteral("codeEntryBlock"));
    auto* grid = new QGridLayout(block);
    const int pad = static_cast<int>(style::Current().Size("padding"));
    grid->setContentsMargins(pad, pad, pad, pad);
    grid->addWidget(Panier.CodeEntry, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("F3")), 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    Panier.codeEntryContainer = block;
}

}  // namespace

QWidget* GetCodeEntry() {
    if (!Panier.codeEntryContainer) {
        createCodeEntry();
    } else {
        Panier.codeEntryContainer->update();
    }
    return Panier.codeEntryContainer;
}

void createProduitModifiers() {
    Panier.RemiseEntry = MakeEntry("remiseCE", "codeCE", nullptr);
    Panier.RemiseEntry->SetOnSubmitted(SubmitRemise);
    SetRemiseEntryPlaceHolder();
    Panier.QuantityEntry = MakeEntry("qteCE", "remiseCE", "Quantité");
    Panier.QuantityEntry->SetOnSubmitted(SubmitQuantity);
}

void SetRemiseEntryPlaceHolder() {
    if (Panier.RemiseEntry) {
        Panier.RemiseEntry->setPlaceholderText(cfg::IsRemisePourcent() ? QStringLiteral("% Remisé")
                                                                       : QStringLiteral("€ Remisé"));
    }
}

support::Error codeEntrySubmit(const std::string& code) {
    const std::string qte = Text(Panier.QuantityEntry).toStdString();
    const std::string remise = Text(Panier.RemiseEntry).toStdString();
    return ChangeBasket([code, qte, remise] { return Add(code, qte, remise, false); });
}

void updateTablesAfterAdd() {
    updateTablePanier();
    updateTensionBanner();
    updateBtnsState();
    if (Tables) {
        Tables->SearchZone.Entry->clear();
    }
    Panier.CodeEntry->clear();
    if (Panier.QuantityEntry) {
        Panier.QuantityEntry->clear();
    }
    if (Panier.RemiseEntry) {
        Panier.RemiseEntry->clear();
    }
    if (Tables) {
        Tables->SelectedRow = AllLinesCount() - 1;
        Tables->Panier->Select(Tables->SelectedRow);
    }
}

support::Result<std::shared_ptr<metier::Produit>> selectedProduct() {
    const auto lines = VisibleLines();
    const int row = Tables ? Tables->SelectedRow : -1;
    if (row < 0 || row >= static_cast<int>(lines.size()) || !lines[static_cast<size_t>(row)]) {
        return support::Fail(ErrAucuneLigne);
    }
    return lines[static_cast<size_t>(row)];
}

std::optional<int64_t> selectedLineID() {
    auto p = selectedProduct();
    if (!p) {
        return std::nullopt;
    }
    return (*p)->VenteDID;
}

support::Error updateQuantity(const std::string& text, bool confirmed) {
    return SetQuantity(selectedLineID(), text, confirmed);
}

support::Error updateRemise(bool percent, const std::string& text) {
    return ChangeLine(selectedLineID(), [percent, text](metier::Produit* p) -> support::Error {
        if (auto err = metier::EnterRemise(percent, text, p)) {
            return err;
        }
        if (auto err = metier::SaveRemise(p)) {
            return err;
        }
        updatePanier();
        return {};
    });
}

void updatePanier() {
    if (auto client = Current()) {
        client->RefreshPanier();
    }
    updateTablePanier();
    updateBtnsState();
    const Channels& ch = Bound().chans;
    if (ch.total) {
        ch.total->Send(Signal{});
    }
    if (ch.panier) {
        ch.panier->Send(Signal{});
    }
}

void updateEntries() {
    for (widgets::CustomEntry* e : {Panier.CodeEntry, Panier.RemiseEntry, Panier.QuantityEntry}) {
        if (e) {
            e->clear();
            e->deselect();
        }
    }
}

}  // namespace ecran::panier
