/*
 * Shows the clients waiting to be served and lets the user resume or delete one. GetWaitingList
 * must run first: it stores the event channel and builds the widgets that the other functions
 * reach through module-level state. Refresh hands the current list to Show, which passes it to
 * RowList and decides whether the block is visible. A click on a row starts the sale and sends a
 * basket event; a click on delete asks for confirmation, then refreshes the list. RowList keeps a
 * small pool of buttons and reassigns them to clients on each scroll, resize or new list.
 */
#include "screens/client/attente.h"

#include <algorithm>
#include <vector>

#include <QAbstractScrollArea>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

#include "core/metier/attente.h"
#include "core/metier/clients.h"
#include "core/metier/state.h"
#include "screens/style/theme.h"
#include "screens/widgets/dialogs.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace ecran::client {

namespace {

namespace dialogs = ecran::widgets;

// The widgets of the latest GetWaitingList call. Place rewrites its two button lists, which
// therefore cover the rows in view and not the whole list.
Attente attente;
// Resume uses it without a null check, so it must be set before any row can be clicked.
std::shared_ptr<application::EventChan> eventchan;

// Declared early because AskDelete calls it, while its definition needs RowList.
void Refresh();

void Resume(int64_t id) {
    // A non-empty error means the sale did not start: the user stays on the list, with no loading
    // message and no event.
    if (auto err = metier::StartVente(id)) {
        dialogs::ShowError(err);
        return;
    }
    dialogs::ShowLoading("Chargement du panier...");
    eventchan->Send(application::Event{std::string(application::KindBasket), {}});
}

// The callback holds its own shared pointer, so the client stays alive and stays the right one
// even if the row is given to another client before the answer.
void AskDelete(std::shared_ptr<metier::Client> client) {
    dialogs::ShowConfirm("Attention", "Voulez-vous vraiment supprimer ce client de la liste d'attente ?", "Non", "Oui",
                         [client](bool yes) {
                             if (!yes) {
                                 return;
                             }
                             if (auto err = metier::RemoveClientAttente(client)) {
                                 dialogs::ShowError(err);
                                 return;
                             }
                             Refresh();
                         });
}

// The rows of the waiting list: a button that fills the row and a delete
// button at its right. Buttons are made for the rows in view only and take
// other clients as the list scrolls, so that a long list opens at once.
class RowList : public QAbstractScrollArea {
public:
    RowList() {
        setObjectName(QStringLiteral("attenteList"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    // The rows hold positions in the old list, so they must be placed again as soon as it is
    // replaced.
    void SetClients(metier::WaitingList::List clients) {
        clients_ = std::move(clients);
        Place();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        Place();
    }
    // The offsets are ignored: Place computes every position afresh from the scroll bar's value.
    void scrollContentsBy(int, int) override { Place(); }

private:
    struct Row {
        QPushButton* btn = nullptr;
        QPushButton* del = nullptr;
        size_t client = 0;  // the position in clients_ the row shows
    };

    static constexpr int kSpacing = 6;

    void AddRow() {
        // The index this row will have once pushed. The click handlers capture it rather than a
        // reference to the row, because growing rows_ can move its elements.
        const size_t slot = rows_.size();
        Row row;
        // The viewport is the parent, so Qt deletes the buttons with it and clips those that stick
        // out.
        row.btn = new QPushButton(viewport());
        row.btn->setObjectName(QStringLiteral("attenteRow"));
        row.del = new QPushButton(viewport());
        row.del->setObjectName(QStringLiteral("attenteDelete"));
        // The icon is looked up for the first row and reused; the widget style's own cancel icon
        // stands in when the theme has none.
        if (cancel_.isNull()) {
            cancel_ = style::Current().Icon("cancel");
            if (cancel_.isNull()) {
                cancel_ = row.del->style()->standardIcon(QStyle::SP_DialogCancelButton);
            }
        }
        row.del->setIcon(cancel_);
        QObject::connect(row.btn, &QPushButton::clicked, this, [this, slot] {
            // Looked up at the time of the click, since the slot may have changed client since it
            // was made. A hidden row holds clients_.size(), which the test below rejects.
            const size_t at = rows_[slot].client;
            if (at < clients_.size()) {
                Resume(clients_[at]->ID);
            }
        });
        QObject::connect(row.del, &QPushButton::clicked, this, [this, slot] {
            const size_t at = rows_[slot].client;
            if (at < clients_.size()) {
                AskDelete(clients_[at]);
            }
        });
        rows_.push_back(row);
    }

    // Shows the clients in view on the first rows, hides the others.
    void Place() {
        // Even an empty list needs one row, whose size hints give the height and the delete
        // button's width.
        if (rows_.empty()) {
            AddRow();
        }
        const int height = rows_[0].btn->sizeHint().height();
        const int step = height + kSpacing;
        const int count = static_cast<int>(clients_.size());
        const int view = viewport()->height();
        QScrollBar* bar = verticalScrollBar();
        // The last row has no spacing after it, hence the subtraction. With a height of 24, a step
        // of 30, 10 clients and a view of 100, the maximum is 300 - 6 - 100 = 194. Shrinking the
        // range can move the value and so run Place again from within this call, which is why the
        // value is read, and the button lists cleared, only afterwards.
        bar->setRange(0, std::max(0, count * step - kSpacing - view));
        bar->setPageStep(view);
        bar->setSingleStep(step);
        const int top = bar->value();
        const int first = std::min(top / step, count);
        // Two more than the whole steps in view, for rows cut at the top and bottom. With a step
        // of 30, a view of 100 and a scroll of 29, rows start at -29, 1, 31, 61 and 91: five rows,
        // where 100 / 30 gives 3.
        const int shown = std::min(count - first, view / step + 2);
        while (static_cast<int>(rows_.size()) < shown) {
            AddRow();
        }
        const int delWidth = rows_[0].del->sizeHint().width();
        const int btnWidth = std::max(0, viewport()->width() - delWidth - kSpacing);
        attente.Btns.clear();
        attente.DeleteBtns.clear();
        // Goes over the whole pool, which never shrinks, so that rows left from a longer list or a
        // taller view get hidden.
        for (int k = 0; k < static_cast<int>(rows_.size()); ++k) {
            Row& row = rows_[static_cast<size_t>(k)];
            if (k >= shown) {
                row.client = clients_.size();
                row.btn->hide();
                row.del->hide();
                continue;
            }
            const int at = first + k;
            row.client = static_cast<size_t>(at);
            const auto& c = clients_[row.client];
            row.btn->setText(QString::fromStdString(support::Sprintf("%d - %s %s", c->ID, c->Nom, c->Prenom)));
            // Negative for a first row that is partly scrolled out.
            const int y = at * step - top;
            row.btn->setGeometry(0, y, btnWidth, height);
            row.del->setGeometry(btnWidth + kSpacing, y, delWidth, height);
            row.btn->show();
            row.del->show();
            attente.Btns.push_back(row.btn);
            attente.DeleteBtns.push_back(row.del);
        }
    }

    std::vector<Row> rows_;
    metier::WaitingList::List clients_;
    QIcon cancel_;
};

void Show(const metier::WaitingList::List& clients) {
    static_cast<RowList*>(attente.List)->SetClients(clients);
    // An empty list hides the block in either case, as hiding a widget without a parent opens no
    // window.
    if (clients.empty() || attente.container->parentWidget() != nullptr) {
        attente.container->setVisible(!clients.empty());
    } else {
        // Still being built: shown now it would open as a window of its own
        // (and take the activation from the main window); it shows with the
        // screen that takes it in.
        attente.container->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
    }
}

void Refresh() {
    // The list is copied into RowList, so later changes to the shared one appear only after
    // another Refresh.
    Show(*metier::ClientsEnAttente.Load());
}

}  // namespace

QWidget* GetWaitingList(std::shared_ptr<application::EventChan> ec) {
    eventchan = std::move(ec);
    // Drops the pointers of an earlier build before the new widgets are stored; the earlier
    // widgets are not deleted here.
    attente = Attente{};
    attente.List = new RowList();

    attente.container = new QWidget();
    attente.container->setObjectName(QStringLiteral("attenteBlock"));
    auto* grid = new QGridLayout(attente.container);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    auto* title = new QWidget();
    auto* titleRow = new QGridLayout(title);
    // Four equal columns with the label in the second, so the title starts about a quarter of the
    // way across.
    for (int i = 0; i < 4; ++i) {
        titleRow->setColumnStretch(i, 1);
    }
    auto* label = new QLabel(QStringLiteral("Clients en attente"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    titleRow->addWidget(label, 0, 1);
    grid->addWidget(title, 0, 0, 1, 3, Qt::AlignBottom);
    for (int i = 0; i < 3; ++i) {
        grid->setColumnStretch(i, 1);
    }
    // The middle of three equal columns; the empty ones on either side keep their share of the
    // width.
    grid->addWidget(attente.List, 1, 1);

    // The rows are built once: from the list as rebuilt, or from the clients
    // held before when the rebuild fails.
    const auto held = metier::ClientsEnAttente.Load();
    // A failure goes to the log without a dialog, and the caller still gets a usable block.
    if (auto err = metier::GetEnAttentes()) {
        support::log::Line(err.message());
        Show(*held);
        return attente.container;
    }
    Refresh();
    return attente.container;
}

// A reference to the live state: its button lists change with each scroll, so a caller should not
// keep a copy of them.
const Attente& WaitingList() {
    return attente;
}

}  // namespace ecran::client
