#pragma once

#include <QLayout>
#include <QList>

namespace ecran::layouts {

// A row whose children keep their minimum sizes, placed from the left edge one
// after another with no gap, each centred vertically. Its minimum size is the
// sum of the children's minimum widths by the largest minimum height. Hidden
// children keep their place.
class HBoxAligned : public QLayout {
public:
    explicit HBoxAligned(QWidget* parent = nullptr);
    ~HBoxAligned() override;
    HBoxAligned(const HBoxAligned&) = delete;
    HBoxAligned& operator=(const HBoxAligned&) = delete;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    QList<QLayoutItem*> items_;
};

// The row for the given widgets, in order.
HBoxAligned* hBoxAligned(std::initializer_list<QWidget*> children);

}  // namespace ecran::layouts
