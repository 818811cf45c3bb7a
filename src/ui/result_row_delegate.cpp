#include "ui/result_row_delegate.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QList>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <optional>

#include "ui/line_rows_model.h"

namespace narrowby::ui {

namespace {

// Light enough for black text, strong enough to show on white, on the selection colour and on
// yellow; none of them is yellow.
constexpr std::array<QRgb, 6> kMatchColours{
    0xFFA040,  // orange
    0x7CDC7C,  // green
    0xFF9ED2,  // pink
    0x9CD0FF,  // sky blue
    0xC8A8FF,  // violet
    0x60E0D0,  // teal
};

const QColor kMarkedText(0, 0, 0);

// The pen an item's text is drawn with, chosen as the style chooses it.
QColor textColour(const QStyleOptionViewItem& option) {
    QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    return option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

// How much of the line a row shows before its first marker when it starts the row from there:
// a quarter of the row's width.
constexpr int kLeadDivisor = 4;

// How far the view that paints the row is scrolled sideways, in pixels.
int scrolledBy(const QWidget* widget) {
    const auto* view = qobject_cast<const QAbstractScrollArea*>(widget);
    return view != nullptr ? view->horizontalScrollBar()->value() : 0;
}

// `marked` from a little before its first marker, after a leading "…", when that marker starts
// at or past `edge` pixels from the line's start; otherwise nothing.
std::optional<MarkedText> fromFirstMarker(const MarkedText& marked, const QFontMetrics& metrics,
                                          int edge, int width) {
    if (marked.spans.empty()) {
        return std::nullopt;
    }
    const TextSpan& first = marked.spans.front();
    if (metrics.horizontalAdvance(marked.text.left(first.begin)) < edge) {
        return std::nullopt;
    }
    const QString ellipsis(QChar(0x2026));
    const int lead = width / kLeadDivisor - metrics.horizontalAdvance(ellipsis);
    qsizetype start = first.begin;
    while (start > 0) {
        qsizetype before = start - 1;
        if (before > 0 && marked.text[before].isLowSurrogate()) {
            --before;  // a character outside the basic plane is taken whole
        }
        if (metrics.horizontalAdvance(marked.text.mid(before, first.begin - before)) > lead) {
            break;
        }
        start = before;
    }
    MarkedText shown;
    shown.text = ellipsis + marked.text.mid(start);
    const qsizetype shift = ellipsis.size() - start;
    for (const TextSpan& span : marked.spans) {
        shown.spans.push_back({span.begin + shift, span.end + shift, span.term});
    }
    return shown;
}

// Draws `marked` in the item's text rectangle the way the style draws an item's text: inside
// the focus frame's margins, one layout line per line (or wrapped), the block aligned as the
// item asks, elided on the right when the item elides; a one-line row starts `scroll` pixels into
// its line, or a little before its first marker when that lies past the right edge. `marked.text`
// is option.text.
void drawMarkedText(QPainter* painter, const QStyleOptionViewItem& option, const QStyle* style,
                    const QRect& textRect, const MarkedText& marked, int scroll) {
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect area = textRect.adjusted(margin, 0, -margin, 0);

    const bool oneLine = !(option.features & QStyleOptionViewItem::WrapText);
    const QFontMetrics metrics(option.font);
    std::optional<MarkedText> cut;
    if (oneLine) {
        cut = fromFirstMarker(marked, metrics, scroll + area.width(), area.width());
    }
    const MarkedText& shown = cut ? *cut : marked;
    const int left = area.x() - (oneLine && !cut ? scroll : 0);
    QString text = shown.text;
    qsizetype markable = text.size();  // characters of the shown text still shown
    if (option.textElideMode == Qt::ElideRight && oneLine) {
        const QString elided = metrics.elidedText(text, Qt::ElideRight, area.width());
        if (elided != text) {
            markable = std::max<qsizetype>(0, elided.size() - 1);
            text = elided;
        }
    }

    QTextOption textOption;
    textOption.setWrapMode(option.features & QStyleOptionViewItem::WrapText
                               ? QTextOption::WordWrap
                               : QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));

    QList<QTextLayout::FormatRange> formats;
    for (const TextSpan& span : shown.spans) {
        const qsizetype end = std::min(span.end, markable);
        if (span.begin >= end) {
            break;
        }
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(span.begin);
        range.length = static_cast<int>(end - span.begin);
        range.format.setBackground(matchColour(span.term));
        range.format.setForeground(kMarkedText);
        formats.append(range);
    }

    QTextLayout layout(text, option.font);
    layout.setTextOption(textOption);
    layout.setFormats(formats);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();

    const Qt::Alignment vertical = option.displayAlignment & Qt::AlignVertical_Mask;
    const QRect block = QStyle::alignedRect(option.direction, vertical,
                                            QSize(area.width(), static_cast<int>(height)), area);
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    painter->setPen(textColour(option));
    layout.draw(painter, QPointF(left, block.top()));
    painter->restore();
}

}  // namespace

QColor matchColour(std::size_t term) {
    return QColor(kMatchColours[term % kMatchColours.size()]);
}

QString markedTextHtml(const MarkedText& marked) {
    const QString& text = marked.text;
    QString html = QStringLiteral("<p style='white-space:pre-wrap'>");
    qsizetype done = 0;
    for (const TextSpan& span : marked.spans) {
        html += text.mid(done, span.begin - done).toHtmlEscaped();
        html += QStringLiteral("<span style='background-color:%1;color:%2'>")
                    .arg(matchColour(span.term).name(), kMarkedText.name());
        html += text.mid(span.begin, span.end - span.begin).toHtmlEscaped();
        html += QStringLiteral("</span>");
        done = span.end;
    }
    html += text.mid(done).toHtmlEscaped();
    html += QStringLiteral("</p>");
    return html;
}

void ResultRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const bool elidesAtEnd =
        option.textElideMode == Qt::ElideNone || option.textElideMode == Qt::ElideRight;
    if (!elidesAtEnd) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QVariant value = index.data(LineRowsModel::MarkedTextRole);
    const MarkedText marked =
        value.canConvert<MarkedText>() ? value.value<MarkedText>() : MarkedText{item.text, {}};
    item.text = marked.text;
    const QWidget* widget = item.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);

    QStyleOptionViewItem frame = item;
    frame.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);
    drawMarkedText(painter, item, style, textRect, marked, scrolledBy(widget));

    const int margins = option.rect.width() - textRect.width() +
                        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    widestRow_ =
        std::max(widestRow_, QFontMetrics(item.font).horizontalAdvance(marked.text) + margins);
}

}  // namespace narrowby::ui
