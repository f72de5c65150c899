/*
 * Shows a tooltip once the pointer has stayed over the wrapped content. Entering starts a one-shot
 * timer that shows the label only if mouseIn_ still holds; leaving clears mouseIn_ and hides it.
 * The label belongs to the window, which may delete it first, so it is held by a weak pointer and
 * tested before use.
 */
#include "screens/widgets/hoverablelabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace ecran::widgets {

HoverableLabel::HoverableLabel(QWidget* content, const QString& tooltip, QWidget* window)
    : content_(content), window_(window) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content_ != nullptr) {
        layout->addWidget(content_);
    }
    // The tooltip is a child of the window, drawn over its content; without a
    // window it becomes a child of this widget's own window once shown.
    tooltip_ = new QLabel(tooltip, window);
    tooltip_->setProperty("tooltip", true);
    tooltip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tooltip_->hide();
}

// The tooltip is not a child of this widget, so it has to be deleted here; if its window already
// did so, the pointer is null and delete does nothing.
HoverableLabel::~HoverableLabel() {
    delete tooltip_.data();
}

void HoverableLabel::enterEvent(QEnterEvent*) {
    MouseIn();
}

void HoverableLabel::leaveEvent(QEvent*) {
    MouseOut();
}

void HoverableLabel::MouseIn() {
    mouseIn_ = true;
    // Leaving does not cancel a wait: out at 100 ms and back at 300 ms, the first timer still
    // shows the tooltip at 500 ms.
    QTimer::singleShot(delay_, this, [this] {
        if (mouseIn_) {
            ShowTooltip();
        }
    });
}

void HoverableLabel::MouseOut() {
    mouseIn_ = false;
    if (tooltip_) {
        tooltip_->hide();
    }
}

void HoverableLabel::UpdateToolTipText(const QString& text) {
    if (tooltip_) {
        tooltip_->setText(text);
        tooltip_->adjustSize();
        tooltip_->update();
    }
}

void HoverableLabel::ShowTooltip() {
    if (!tooltip_) {
        return;
    }
    QWidget* host = window_ ? window_.data() : window();
    if (tooltip_->parentWidget() != host) {
        tooltip_->setParent(host);
    }
    tooltip_->adjustSize();
    tooltip_->move(host->mapFromGlobal(mapToGlobal(QPoint(0, height()))));
    tooltip_->raise();
    tooltip_->show();
}

HoverableLabel* NewHoverableLabel(QWidget* content, const QString& tooltip, QWidget* window) {
    return new HoverableLabel(content, tooltip, window);
}

}  // namespace ecran::widgets
