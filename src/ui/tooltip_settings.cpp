#include "ui/tooltip_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStringTokenizer>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <QtMath>
#include <algorithm>

namespace narrowby::ui {

namespace {

// How wide a tooltip shown at `globalPos` may grow before its text wraps: most of its screen.
int widestTip(const QPoint& globalPos, const QWidget* owner) {
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    if (screen == nullptr && owner != nullptr) {
        screen = owner->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 640;
}

// `html` as the tooltip shows it, as wide as its longest line needs up to `widest` pixels. The
// tooltip label wraps rich text at about eighty characters whatever room the screen has, which
// makes a long line a tall, narrow box over what is around it; a table of a fixed width keeps
// the label from wrapping it narrower. `last` holds the last answer.
QString fittedTip(const QString& html, int widest, TooltipSettings::FittedTip& last) {
    if (html == last.html && widest == last.widest && QToolTip::font() == last.font) {
        return last.tip;
    }
    last = {html, widest, QToolTip::font(), html};
    QTextDocument document;
    document.setDefaultFont(QToolTip::font());
    document.setHtml(html);
    const qreal natural = document.idealWidth();  // unwrapped
    document.adjustSize();                        // as the label lays it out
    if (document.idealWidth() + 1 < natural) {
        const int width = std::min(qCeil(natural), widest);
        last.tip = QStringLiteral("<table width=") + QString::number(width) +
                   QStringLiteral(" cellspacing=0 cellpadding=0><tr><td>") + html +
                   QStringLiteral("</td></tr></table>");
    }
    return last.tip;
}

// Escaped text in a pre-wrap paragraph shows every character and blank as the text holds them.
QString preWrapped(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// A result line may look like markup ("<b>", "&lt;"); QToolTip would render it, so such a text
// is shown escaped. So is a text with a line wider than `widest`, which the label would neither
// wrap nor keep on the screen as plain text.
QString plainTip(const QString& text, int widest, TooltipSettings::FittedTip& last) {
    if (Qt::mightBeRichText(text)) {
        return fittedTip(preWrapped(text), widest, last);
    }
    const QFontMetrics metrics(QToolTip::font());
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        if (metrics.horizontalAdvance(line.toString()) > widest) {
            return fittedTip(preWrapped(text), widest, last);
        }
    }
    return text;
}

}  // namespace

TooltipSettings& TooltipSettings::instance() {
    static QPointer<TooltipSettings> current;
    if (current.isNull()) {
        current = new TooltipSettings(QCoreApplication::instance());
    }
    return *current;
}

TooltipSettings::TooltipSettings(QObject* parent) : QObject(parent) {
    if (parent != nullptr) {
        parent->installEventFilter(this);
    }
}

void TooltipSettings::setHidePause(int msec) {
    if (msec > 0) {
        hidePause_ = msec;
    }
}

QColor TooltipSettings::color() const {
    // Tooltips are never active windows, so they paint with the inactive group.
    return QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase);
}

void TooltipSettings::setColor(const QColor& color) {
    // The list sets its values at every pointer movement; most of those change nothing.
    if (color == this->color()) {
        return;
    }
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::All, QPalette::ToolTipBase, color);
    QToolTip::setPalette(palette);
}

int TooltipSettings::fontPointSize() const {
    return pointSizeOf(QToolTip::font(), nullptr);
}

void TooltipSettings::setFontPointSize(int points) {
    // Qt tells every tooltip label of a new font, so an unchanged size is left alone.
    if (points <= 0 || points == fontPointSize()) {
        return;
    }
    QFont font = QToolTip::font();
    font.setPointSize(points);
    QToolTip::setFont(font);
}

void TooltipSettings::setFontFamilies(const QStringList& families) {
    QFont font = QToolTip::font();
    font.setFamilies(families);
    QToolTip::setFont(font);
}

void TooltipSettings::showAt(const QPoint& globalPos, const QString& text, QWidget* owner,
                             const QRect& keepWithin) {
    QToolTip::showText(globalPos, plainTip(text, widestTip(globalPos, owner), lastFitted_), owner,
                       keepWithin, hidePause_);
}

void TooltipSettings::showRichAt(const QPoint& globalPos, const QString& html, QWidget* owner,
                                 const QRect& keepWithin) {
    // QToolTip tells rich text by its look: text without a tag would show as plain, escapes and
    // all, so it gets a paragraph round it.
    const QString tip = Qt::mightBeRichText(html) ? html : QStringLiteral("<p>%1</p>").arg(html);
    QToolTip::showText(globalPos, fittedTip(tip, widestTip(globalPos, owner), lastFitted_), owner,
                       keepWithin, hidePause_);
}

void TooltipSettings::hide() {
    QToolTip::hideText();
}

void TooltipSettings::setShowsOwnTips(QWidget* widget) {
    if (widget == nullptr || showsOwnTips_.contains(widget)) {
        return;
    }
    showsOwnTips_.insert(widget);
    connect(widget, &QObject::destroyed, this,
            [this](QObject* gone) { showsOwnTips_.remove(gone); });
}

bool TooltipSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) {
        return false;
    }
    if (showsOwnTips_.contains(watched)) {
        // The resting pointer must neither replace nor hide what the widget showed itself.
        return true;
    }
    // A widget without a tip of its own shows that of the nearest enclosing widget of its window.
    auto* widget = static_cast<QWidget*>(watched);
    for (QWidget* holder = widget; holder != nullptr;
         holder = holder->isWindow() ? nullptr : holder->parentWidget()) {
        const QString tip = holder->toolTip();
        if (!tip.isEmpty()) {
            showAt(static_cast<QHelpEvent*>(event)->globalPos(), tip, holder);
            return true;
        }
    }
    return false;  // nothing of ours to show: the widget may have tips of its own kind
}

int pointSizeOf(const QFont& font, const QWidget* widget) {
    if (font.pointSizeF() > 0) {
        return qRound(font.pointSizeF());
    }
    qreal dpi = 96;
    if (widget != nullptr) {
        dpi = widget->logicalDpiY();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        dpi = screen->logicalDotsPerInchY();
    }
    return qRound(font.pixelSize() * 72.0 / dpi);
}

}  // namespace narrowby::ui
