#pragma once

#include <chrono>

#include <QPointer>
#include <QWidget>

class QLabel;

namespace ecran::widgets {

// A widget showing a content (a dot, a text) with a tooltip that appears when
// the pointer has stayed over it for the delay (500 ms): each entry of the
// pointer starts its own wait, and the tooltip shows when the pointer is inside
// at the end of a wait. The tooltip lies on the window, its top left corner at
// the widget's bottom left corner.
class HoverableLabel : public QWidget {
public:
    HoverableLabel(QWidget* content, const QString& tooltip, QWidget* window);
    ~HoverableLabel() override;
    HoverableLabel(const HoverableLabel&) = delete;
    HoverableLabel& operator=(const HoverableLabel&) = delete;

    void MouseIn();
    void MouseOut();
    void MouseMoved() {}
    void UpdateToolTipText(const QString& text);

    bool IsMouseIn() const { return mouseIn_; }
    QLabel* Tooltip() const { return tooltip_.data(); }
    QWidget* Content() const { return content_; }
    // Tests: a shorter wait than the default 500 ms.
    void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowTooltip();

    QWidget* content_;
    QPointer<QWidget> window_;
    QPointer<QLabel> tooltip_;
    bool mouseIn_ = false;
    std::chrono::milliseconds delay_{500};
};

HoverableLabel* NewHoverableLabel(QWidget* content, const QString& tooltip, QWidget* window);

}  // namespace ecran::widgets
