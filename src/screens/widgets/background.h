#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

namespace ecran::widgets {

// 1 paints the theme colour "totalBackground"; any other value "containerBackground".
using BackgroundVariant = int;
inline constexpr BackgroundVariant kTotalBackground = 1;

// A panel drawn as one filled rectangle in a theme colour; the screens lay
// their content inside it. The colour is looked up when first drawn; Refresh
// looks it up again without asking for a redraw, so a theme change shows at
// the next drawing.
class Background : public QWidget {
public:
    explicit Background(BackgroundVariant variant, QWidget* parent = nullptr);

    void Refresh();
    // The fill, once first drawn.
    std::optional<QColor> Fill() const { return fill_; }
    BackgroundVariant Variant() const { return variant_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor LookUp() const;

    BackgroundVariant variant_;
    std::optional<QColor> fill_;
};

}  // namespace ecran::widgets
