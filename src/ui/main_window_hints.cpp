// The result list's tooltip and the focus colours of the two group boxes.
//
// While the pointer is over the list, the application's tooltip settings are the list's: a six
// minute hide pause, a yellow background and the list's font size. The usual values are saved
// at the first movement over the list (savedTipPause_ stops being -1 then, for good) and put
// back whenever the pointer leaves it, whichever way: out of its edge, into its popup menu, to
// a message box or another window, or the list going out of sight. The tooltip marks the places of
// the filter's terms as the row does, in rich text that shows every character of the line as it is.
#include <QApplication>
#include <QGroupBox>
#include <cstddef>

#include "ui/form_colours.h"
#include "ui/line_text.h"
#include "ui/main_window.h"
#include "ui/result_list_model.h"
#include "ui/result_row_delegate.h"
#include "ui/tooltip_settings.h"

namespace {

constexpr int kListHidePause = 360000;

}  // namespace

void MainWindow::showLineTip(int x, int y) {
    auto& tips = narrowby::ui::TooltipSettings::instance();
    if (savedTipPause_ <= 0) {
        savedTipPause_ = tips.hidePause();
        savedTipColor = tips.color();
        savedTipFont.setPointSize(tips.fontPointSize());
    }
    tips.setHidePause(kListHidePause);
    tips.setColor(narrowby::ui::kYellow);
    tips.setFontPointSize(narrowby::ui::pointSizeOf(resultList->font(), resultList));

    QWidget* area = resultList->viewport();
    tips.setShowsOwnTips(area);
    const QPoint pointer(x, y);
    const QModelIndex index =
        area->rect().contains(pointer) ? resultList->indexAt(pointer) : QModelIndex();
    if (!index.isValid() || index.row() >= resultModel()->rowCount() ||
        !resultModel()->checkLines()) {
        listHint_.clear();
        tips.hide();
        return;
    }
    if (!hoverRowsWatch_) {
        hoverRowsWatch_ = connect(resultModel(), &QAbstractItemModel::modelReset, this, [this] {
            hoverRow_ = -1;
            hoverText_.clear();
        });
    }
    if (index.row() != hoverRow_) {
        hoverText_ = resultModel()->rowText(index.row());
        hoverRow_ = index.row();
    }
    listHint_ = hoverText_;

    // Left edge on the list's left edge, top just below the pointer (the tooltip adds the
    // pointer's height). Within one pixel row the tooltip stays put; a move up or down moves it.
    const QPoint tipPoint(area->mapToGlobal(QPoint(0, 0)).x(), area->mapToGlobal(pointer).y());
    const narrowby::ui::MarkedText shown =
        resultModel()->rowMarkedText(index.row(), narrowby::ui::kTipLineBytes);
    const QRect keepWithin(0, y, area->width(), 1);
    if (shown.spans.empty()) {
        tips.showAt(tipPoint, shown.text, area, keepWithin);
    } else {
        tips.showRichAt(tipPoint, narrowby::ui::markedTextHtml(shown), area, keepWithin);
    }
}

void MainWindow::restoreTipSettings() {
    if (savedTipPause_ < 0) {
        return;
    }
    auto& tips = narrowby::ui::TooltipSettings::instance();
    tips.setHidePause(savedTipPause_);
    tips.setColor(savedTipColor);
    tips.setFontPointSize(savedTipFont.pointSize());
    tips.hide();
}

void MainWindow::groupEntered(QGroupBox* sender) {
    // The boxes' places in the window's tab order pick their colours.
    if (sender == keywordGroup) {
        narrowby::ui::paintOwnColour(keywordGroup, narrowby::ui::kLime);
    } else if (sender == resultGroup) {
        narrowby::ui::paintOwnColour(resultGroup, narrowby::ui::kAqua);
    }
}

void MainWindow::groupLeft(QGroupBox* sender) {
    if (sender != nullptr) {
        narrowby::ui::paintOwnColour(sender, narrowby::ui::buttonFace());
    }
}

void MainWindow::keywordBoxEntered() {
    QApplication::processEvents();
}
