#include "screens/widgets/textdelegate.h"

#include <unordered_map>

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

namespace ecran::widgets {

namespace {

// Layouts kept at most; past it they are all made again as needed.
constexpr size_t kLimit = 4000;

struct Key {
    QString text;
    QFont font;
    int width = 0;
    int height = 0;
    int align = 0;
    int direction = 0;
    bool operator==(const Key& o) const {
        return width == o.width && height == o.height && align == o.align && direction == o.direction &&
               text == o.text && font == o.font;
    }
};

struct KeyHash {
    size_t operator()(const Key& k) const {
        return qHashMulti(0, k.text, k.width, k.height, k.align, k.direction, k.font.bold(), k.font.pixelSize());
    }
};

// One line laid out as the style lays out a cell's text, with where the
// style would start drawing it in the text rectangle.
struct Kept {
    std::unique_ptr<QTextLayout> layout;  // empty: the text does not fit on one line
    QPointF offset;                       // from the text rectangle's top left
};

}  // namespace

struct KeptTextDelegate::Cache {
    std::unordered_map<Key, Kept, KeyHash> kept;
    int made = 0;
};

KeptTextDelegate::KeptTextDelegate(QObject* parent) : QStyledItemDelegate(parent), cache_(std::make_unique<Cache>()) {}

KeptTextDelegate::~KeptTextDelegate() = default;

int KeptTextDelegate::LayoutsMade() const {
    return cache_->made;
}

void KeptTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (opt.text.isEmpty() || (opt.features & QStyleOptionViewItem::WrapText) ||
        (opt.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator)) ||
        (opt.state & (QStyle::State_Editing | QStyle::State_HasFocus))) {
        // The focus frame goes over the text: the one cell that has it is
        // drawn the standard way.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The text's place and margins, as the style gives them. The place
    // depends on the cell, not on the text (which the style would shape to
    // measure it).
    QStyleOptionViewItem bare = opt;
    bare.text.clear();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = textRect.adjusted(margin, 0, -margin, 0);

    Key key{opt.text,
            opt.font,
            area.width(),
            area.height(),
            static_cast<int>(opt.displayAlignment),
            static_cast<int>(opt.direction)};
    auto it = cache_->kept.find(key);
    if (it == cache_->kept.end()) {
        if (cache_->kept.size() >= kLimit) {
            cache_->kept.clear();
        }
        Kept k;
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        auto layout = std::make_unique<QTextLayout>(opt.text, opt.font);
        layout->setTextOption(textOption);
        // Without the cache the layout lets its glyphs go once laid out and
        // shapes its text again at every draw.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(area.width());
            line.setPosition(QPointF(0, 0));
        }
        const bool one = line.isValid() && !layout->createLine().isValid();
        layout->endLayout();
        if (one && line.naturalTextWidth() <= area.width()) {
            // Placed in the text rectangle by its alignment, as the style does.
            const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                     layout->boundingRect().size().toSize(), area);
            k.offset = QPointF(0, placed.top() - area.top());
            k.layout = std::move(layout);
        }
        ++cache_->made;
        it = cache_->kept.emplace(std::move(key), std::move(k)).first;
    }
    if (!it->second.layout) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The style draws the cell without its text, then the kept line goes
    // where it would have drawn it, in the pen it would have taken.
    style->drawControl(QStyle::CE_ItemViewItem, &bare, painter, widget);
    QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    painter->save();
    painter->setPen(
        opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    it->second.layout->draw(painter, QPointF(area.left(), area.top()) + it->second.offset);
    painter->restore();
}

}  // namespace ecran::widgets
