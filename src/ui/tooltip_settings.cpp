#include "ui/tooltip_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace narrowby::ui {

namespace {

// A result line may look like markup ("<b>", "&lt;"); QToolTip would render it. Escaped text in
// a pre-wrap paragraph shows every character and blank as the line holds them.
QString plainTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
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
    QToolTip::showText(globalPos, plainTip(text), owner, keepWithin, hidePause_);
}

void TooltipSettings::showRichAt(const QPoint& globalPos, const QString& html, QWidget* owner,
                                 const QRect& keepWithin) {
    // QToolTip tells rich text by its look: text without a tag would show as plain, escapes and
    // all, so it gets a paragraph round it.
    const QString tip = Qt::mightBeRichText(html) ? html : QStringLiteral("<p>%1</p>").arg(html);
    QToolTip::showText(globalPos, tip, owner, keepWithin, hidePause_);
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
