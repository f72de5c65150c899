#pragma once

#include <memory>

#include <QStyledItemDelegate>

namespace ecran::widgets {

// The standard item delegate, whose cell texts are laid out once and kept:
// the style draws the cell as always (background, selection, focus), and a
// single line of text that fits its cell is drawn from the layout made the
// first time that text was drawn in that font and at that size, where the
// standard painting shapes every text again at every paint. A text that does
// not fit (to be elided or wrapped) and the cell with the focus frame are
// painted the standard way.
class KeptTextDelegate : public QStyledItemDelegate {
public:
    explicit KeptTextDelegate(QObject* parent = nullptr);
    ~KeptTextDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many layouts were made (a test sees texts kept and made again).
    int LayoutsMade() const;

private:
    struct Cache;
    std::unique_ptr<Cache> cache_;
};

}  // namespace ecran::widgets
