#pragma once

#include <functional>

#include <QIcon>
#include <QWidget>

namespace ecran::widgets {

// An icon that runs an action when tapped (pressed and released over it).
class TappableIcon : public QWidget {
public:
    TappableIcon(const QIcon& icon, std::function<void()> onTapped, QWidget* parent = nullptr);

    std::function<void()> OnTapped;
    void Tapped();

    QSize sizeHint() const override { return QSize(40, 40); }
    QSize minimumSizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QIcon icon_;
    bool pressed_ = false;
};

TappableIcon* NewTappableIcon(const QIcon& icon, std::function<void()> onTapped);

}  // namespace ecran::widgets
