/*
 * Assembles the left part of the basket screen once and gives the same widget afterwards. Each
 * call still goes through the getters of the three pieces, because for the tables that call is
 * also the refresh.
 */
#include "screens/panier/screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "screens/panier/codeentry.h"
#include "screens/panier/manager.h"
#include "screens/panier/tables.h"
#include "screens/style/theme.h"

namespace ecran::panier {

namespace {
QWidget* left = nullptr;
}  // namespace

QWidget* GetBasketLeft(const Deps& deps) {
    // Bound before the getters run: building the tables reads Bound().canvas for the first column
    // widths.
    if (!left) {
        Bind(deps);
    }
    const TableBlocks tables = GetTables();
    QWidget* code = GetCodeEntry();
    QWidget* manager = GetPanierManager();
    if (left) {
        return left;
    }
    left = new QWidget();
    left->setObjectName(QStringLiteral("basketLeft"));
    auto* row = new QHBoxLayout(left);
    row->setContentsMargins(0, 0, 0, 0);
    const int pad = static_cast<int>(style::Current().Size("padding"));
    row->setSpacing(pad);
    auto* centre = new QVBoxLayout();
    centre->setSpacing(pad);
    centre->addWidget(code);
    centre->addWidget(tables.panier, 1);
    centre->addWidget(tables.infos);
    row->addLayout(centre, 1);
    row->addWidget(manager);
    return left;
}

}  // namespace ecran::panier
