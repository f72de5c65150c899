// Renders every widget and dialog of the toolkit in the three themes to PNG
// files under the build folder (screen-pictures/gallery/<theme>/), for a person
// to look at. It checks only that each picture was written.
#include <filesystem>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include "fixture.h"
#include "screens/layouts/hboxaligned.h"
#include "screens/numpad/numpad.h"
#include "screens/widgets/background.h"
#include "screens/widgets/entry.h"
#include "screens/widgets/hoverablelabel.h"
#include "screens/widgets/sizablelabel.h"
#include "screens/widgets/table.h"
#include "screens/widgets/tappableicon.h"
#include "screensupport/picture.h"

namespace ecran::testing {
namespace {

using screensupport::SavePicture;
using screensupport::WaitUntil;

// The parameter is a theme name, used both to install the theme and to name the folder of its
// pictures.
class Gallery : public WindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    void Save(QWidget* w, const std::string& name) {
        // Pending layout and paint work is done first, so the picture shows the widget in its
        // settled state.
        screensupport::ProcessEvents();
        const auto file = SavePicture(w, std::string("gallery/") + GetParam() + "/" + name);
        // These checks do not stop the test, so one picture that fails still lets the others be
        // written.
        EXPECT_FALSE(file.empty()) << name;
        EXPECT_TRUE(std::filesystem::exists(file)) << name;
    }

    template <class D>
    void SaveDialog(const std::string& name) {
        D* dialog = WaitDialog<D>();
        ASSERT_NE(dialog, nullptr) << name;
        Save(dialog, name);
        // The error and info dialogs share a type, so each must be hidden before the next is
        // shown, or `WaitDialog` could find the old one.
        dialog->Hide();
        screensupport::ProcessEvents();
    }
};

// The layout makes `content` a child of the background, so the caller only has to place the
// returned widget.
QWidget* Panel(QWidget* content, widgets::BackgroundVariant variant = 0) {
    auto* background = new widgets::Background(variant);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(content);
    return background;
}

TEST_P(Gallery, RendersEveryWidgetAndDialog) {
    // Replaces the default theme installed by the base set-up, before any widget of the gallery is
    // made.
    style::Install(style::CustomTheme{16, "Défaut", GetParam()});

    // A till-like screen: code entry, table, buttons on the left; totals, pad and
    // client panel on the right.
    auto* central = new QWidget;
    auto* columns = new QHBoxLayout(central);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    // Only the left column has a stretch factor, so it takes the spare width when the window is
    // wider than both need.
    columns->addLayout(left, 1);
    columns->addLayout(right);

    auto* code = widgets::NewCustomEntry("galleryCode", true, nullptr);
    code->setPlaceholderText("Code produit");
    auto* codeRow = new QWidget;
    auto* codeLayout = new QGridLayout(codeRow);
    codeLayout->addWidget(code, 0, 0);
    codeLayout->addWidget(new QLabel("F3"), 0, 1);
    left->addWidget(Panel(codeRow));

    const QStringList headers = {"Code", "Article", "Qté", "Prix Réel", "Particip.", "Remisé", "Montant"};
    // Each row needs as many strings as there are headers, and the 7 in the size callback must
    // match, since cells are read as `rows[r][c]` without a check.
    const std::vector<QStringList> rows = {
        {"3017620422003", "Pâte à tartiner noisettes 400 g", "2", "3,98 €", "1,20 €", "-", "2,40 €"},
        {"0000000000017", "⚠ Huile de tournesol 1 L", "1", "2,45 €", "0,70 €", "50 %", "0,35 €"},
        {"0000000000024", "Pommes Golden (kg)", "1.25", "2,50 €", "0,60 €", "-", "0,75 €"},
    };
    auto* table = widgets::NewCustomTable(
        [&] {
            return std::pair<int, int>{int(rows.size()), 7};
        },
        nullptr,
        [&](int r, int c, widgets::Cell& cell) {
            cell.Text = rows[r][c];
            cell.Bold = r == 1;
        });
    table->SetHeaders(headers);
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 300);
    // The selected row is also the bold one, so the picture shows both effects together.
    table->Select(1, 0);
    left->addWidget(table, 1);

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, style::Importance> kinds[] = {
        {"Normal", style::Importance::Medium},       {"Valider", style::Importance::High},
        {"Message", style::Importance::Danger},      {"Attendre  (F6)", style::Importance::Warning},
        {"F8 TERMINER", style::Importance::Success},
    };
    for (const auto& [text, importance] : kinds) {
        auto* b = new QPushButton(text);
        style::SetImportance(b, importance);
        buttons->addWidget(b);
    }
    // Made apart from the loop because it shows the disabled look, with no importance set.
    auto* disabled = new QPushButton("Encaisser  (F5)");
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    left->addLayout(buttons);

    auto* totals = new widgets::Background(widgets::kTotalBackground);
    auto* totalsLayout = new QGridLayout(totals);
    auto* participation = new widgets::SizableLabel("4,95 €", 34, QColor(255, 255, 255), {.Bold = true});
    totalsLayout->addWidget(participation, 0, 1, Qt::AlignRight);
    totalsLayout->addWidget(new widgets::SizableLabel("3 articles", 16, QColor(255, 255, 255)), 1, 0);
    totalsLayout->addWidget(new widgets::SizableLabel("8,93 €", 22, QColor(255, 255, 255)), 1, 1, Qt::AlignRight);
    right->addWidget(totals);
    // The same pad serves all three theme runs, with the channel shared by the whole test binary.
    // Adding it to the layout makes it a child of this screen, which is why it is detached at the
    // end.
    QWidget* pad = numpad::GetNumPad(&PadChan());
    right->addWidget(pad);

    auto* infos = new QWidget;
    auto* infosLayout = new QVBoxLayout(infos);
    auto* dot = widgets::NewHoverableLabel(new QLabel("●"), "Connecté au serveur", window.get());
    auto* status = new QHBoxLayout;
    status->addWidget(dot);
    status->addWidget(new QLabel("Dupont Marie"));
    status->addStretch();
    status->addWidget(widgets::NewTappableIcon(style::Current().Icon("menu"), nullptr));
    infosLayout->addLayout(status);
    auto* due = new QWidget;
    due->setLayout(layouts::hBoxAligned(
        {new QLabel("Reste à régler "), new widgets::SizableLabel("12,50 €", 34, std::nullopt, {.Bold = true})}));
    infosLayout->addWidget(due);
    right->addWidget(Panel(infos));
    right->addStretch();

    // This takes the fixture's central widget out of the window, with `first` and `second` in it,
    // so nothing below uses them.
    window->setCentralWidget(central);
    window->resize(1270, 700);
    // With text in the entry its placeholder is not drawn; the empty e-mail field of the modal
    // shows one instead.
    code->setText("3017620");
    code->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return dot->isVisible(); }));
    // The hover is simulated by direct calls, and the one-millisecond delay brings the tooltip up
    // almost at once.
    dot->SetDelay(std::chrono::milliseconds(1));
    dot->MouseIn();
    ASSERT_TRUE(WaitUntil([&] { return dot->Tooltip()->isVisible(); }));
    Save(window.get(), "screen");
    Save(pad, "numpad");
    // Called only after the pictures that need the hover, so that it has ended before the dialogs
    // are shown.
    dot->MouseOut();

    widgets::ShowError(support::Error::New("le produit 3017620 est introuvable dans la base locale"));
    SaveDialog<widgets::MessageDialog>("error");
    widgets::ShowInfo("Synchronisation", "Toutes les ventes ont été envoyées.");
    SaveDialog<widgets::MessageDialog>("info");
    // The line break makes the picture cover a message of two lines. No callback is given, as the
    // dialog is hidden without an answer.
    widgets::ShowConfirm("Quitter", "Vous avez des clients en attente.\nÊtes-vous sûr de vouloir quitter ?", "Non",
                         "Oui", nullptr);
    SaveDialog<widgets::ConfirmDialog>("question");
    widgets::ShowLoading("Chargement du panier...");
    // `LoadingDialog()` may give null, so it is tested before use. This dialog is closed with
    // `HideLoading`, so it does not go through `SaveDialog`.
    ASSERT_TRUE(WaitUntil([&] { return widgets::LoadingDialog() && widgets::LoadingDialog()->isVisible(); }));
    Save(widgets::LoadingDialog(), "loading");
    widgets::HideLoading();

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->addWidget(new QLabel("Adresse e-mail du client"));
    auto* email = new QLineEdit;
    email->setPlaceholderText("nom@exemple.fr");
    formLayout->addWidget(email);
    QDialog* modal = widgets::NewModal(form);
    modal->resize(420, 160);
    // `open()` returns at once, whereas `exec()` would hold the test in its own event loop until
    // the dialog closed.
    modal->open();
    ASSERT_TRUE(WaitUntil([&] { return modal->isVisible(); }));
    // Saved directly, because `WaitDialog` needs a type with `IsHidden()`, which a plain `QDialog`
    // lacks.
    Save(modal, "modal");
    modal->hide();
    delete modal;
    // The pad is the process's own: keep it out of the window that goes.
    pad->setParent(nullptr);
}

// The whole test runs once for each name, with a fresh window each time.
INSTANTIATE_TEST_SUITE_P(Themes, Gallery, ::testing::Values("Clair", "Sombre", "Rose"));

}  // namespace
}  // namespace ecran::testing
