// The form's auto-scroll under Qt: measures the window and its bars, and
// applies what ui/autoscroll.h decides.
#include "ui/qt/autoscroll.qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>

namespace ui::qt {
namespace {

// What a QScrollArea steps by: a wheel notch goes the system's wheel lines of it.
constexpr int kScrollLine = 20;

autoscroll::FocusCause CauseOf(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::TabFocusReason:
        return autoscroll::FocusCause::Tab;
    case Qt::BacktabFocusReason:
        return autoscroll::FocusCause::ShiftTab;
    case Qt::ActiveWindowFocusReason:
        return autoscroll::FocusCause::Activation;
    case Qt::MouseFocusReason:
        return autoscroll::FocusCause::Click;
    default:
        return autoscroll::FocusCause::Other;
    }
}

} // namespace

FormWindow::FormWindow() {
    for (QScrollBar* bar : {&horizontal_, &vertical_}) {
        bar->setParent(this);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(kScrollLine);
        bar->hide();
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { PlaceControls(); });
    }
    // The square between two bars is blank, as a scroll area's is, not a
    // piece of a control scrolled under it.
    corner_.setParent(this);
    corner_.setAutoFillBackground(true);
    corner_.hide();
}

void FormWindow::SetControls(const std::vector<std::pair<QWidget*, QRect>>& controls) {
    controls_.clear();
    extent_ = QSize(0, 0);
    for (const auto& [widget, bounds] : controls) {
        controls_.emplace_back(widget, bounds);
        extent_ = extent_.expandedTo(QSize(bounds.right() + 1, bounds.bottom() + 1));
        widget->installEventFilter(this);
    }
    for (QWidget* above :
         {static_cast<QWidget*>(&horizontal_), static_cast<QWidget*>(&vertical_), &corner_})
        above->raise();
    Layout();
}

// Which focus changes scroll a control into view is ui/autoscroll.h's to say.
bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn &&
        autoscroll::BringsIntoView(CauseOf(static_cast<QFocusEvent*>(event)->reason())))
        ShowInView(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

// The wheel goes to the bar it turns, which steps by the desktop's wheel lines
// of its single step and adds up parts of a notch itself.
void FormWindow::wheelEvent(QWheelEvent* event) {
    QScrollBar& bar = event->angleDelta().y() == 0 ? horizontal_ : vertical_;
    if (bar.isVisible())
        QCoreApplication::sendEvent(&bar, event);
    else
        event->ignore();
}

void FormWindow::Layout() {
    const autoscroll::Size bar{vertical_.sizeHint().width(), horizontal_.sizeHint().height()};
    bars_ = autoscroll::Decide({width(), height()}, {extent_.width(), extent_.height()}, bar);
    for (auto [scroll_bar, axis] :
         {std::pair{&horizontal_, bars_.horizontal}, std::pair{&vertical_, bars_.vertical}}) {
        scroll_bar->setRange(0, axis.maximum);
        scroll_bar->setPageStep(std::max(axis.page, 1));
        scroll_bar->setVisible(axis.bar);
    }
    const int view_width = bars_.horizontal.page;
    const int view_height = bars_.vertical.page;
    horizontal_.setGeometry(0, view_height, view_width, bar.height);
    vertical_.setGeometry(view_width, 0, bar.width, view_height);
    corner_.setGeometry(view_width, view_height, bar.width, bar.height);
    corner_.setVisible(bars_.horizontal.bar && bars_.vertical.bar);
    PlaceControls();
}

void FormWindow::ShowInView(const QWidget* control) {
    for (const auto& [widget, bounds] : controls_) {
        if (widget != control)
            continue;
        const autoscroll::Point to =
            autoscroll::PositionShowing({horizontal_.value(), vertical_.value()}, bars_,
                                        {bounds.x(), bounds.y(), bounds.width(), bounds.height()});
        horizontal_.setValue(to.x);
        vertical_.setValue(to.y);
    }
}

void FormWindow::PlaceControls() {
    const QPoint scrolled(horizontal_.value(), vertical_.value());
    for (const auto& [widget, bounds] : controls_) {
        if (widget != nullptr)
            widget->move(bounds.topLeft() - scrolled);
    }
}

} // namespace ui::qt
