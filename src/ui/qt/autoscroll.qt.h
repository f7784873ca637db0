// The window of a form under Qt, with the form's own auto-scroll.
#pragma once

#include "ui/autoscroll.h"

#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QSize>
#include <QWidget>

#include <utility>
#include <vector>

namespace ui::qt {

// The form's window is its own client area, as a Windows form is: the controls
// are its direct children. A scroll area would put three nameless containers
// (the area, its viewport, the scrolled widget) between the window and its
// controls, and a screen reader walks through each of them. So the form's
// auto-scroll is done here, as Windows does it: while the client area is
// smaller than the controls' extent, scroll bars show and move the controls.
// What shows and where is decided in ui/autoscroll.h.
class FormWindow : public QWidget {
public:
    FormWindow();

    // The controls at their design bounds; the scroll range is their extent,
    // from the client origin.
    void SetControls(const std::vector<std::pair<QWidget*, QRect>>& controls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Layout();
    void ShowInView(const QWidget* control);
    void PlaceControls();

    QScrollBar horizontal_{Qt::Horizontal};
    QScrollBar vertical_{Qt::Vertical};
    QWidget corner_;
    std::vector<std::pair<QPointer<QWidget>, QRect>> controls_;
    QSize extent_{0, 0};
    autoscroll::Bars bars_;
};

} // namespace ui::qt
