// TooltipSettings: the settings every tooltip of the program shares, and the one road by which
// tooltips are shown.
//
// Qt keeps a tooltip colour and font per application but no hide pause: each showText call
// names its own display time, and the widgets' own tooltips use a time that grows with the text.
// This piece holds the pause as well and shows every widget tooltip through QToolTip with it,
// by watching the application's tooltip events, so that one setting governs them all.
//
// Invariants:
//   - there is one instance per application (instance()); it lives as long as the application;
//   - hidePause() is always positive;
//   - a widget registered with setShowsOwnTips() gets no tooltip from the resting pointer: it
//     shows its tooltips itself through showAt(), and nothing here hides them;
//   - text is always shown as plain text, whatever markup it seems to hold, unless it is given
//     as rich text (showRichAt);
//   - a tooltip is as wide as its longest line needs, up to most of its screen's width, before
//     its text wraps.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace narrowby::ui {

class TooltipSettings : public QObject {
    Q_OBJECT

  public:
    // The application's usual hide pause, in milliseconds.
    static constexpr int kUsualHidePause = 2500;

    // The application's instance, made on first use and owned by the application object.
    static TooltipSettings& instance();

    int hidePause() const { return hidePause_; }
    void setHidePause(int msec);

    QColor color() const;
    void setColor(const QColor& color);

    int fontPointSize() const;
    void setFontPointSize(int points);

    void setFontFamilies(const QStringList& families);

    // Shows `text` at once for `owner` with the current settings; the tooltip's top-left corner
    // lies below `globalPos` by the pointer's height. `keepWithin` (owner coordinates) is where
    // the pointer may move without the tooltip going away or moving; empty means anywhere.
    void showAt(const QPoint& globalPos, const QString& text, QWidget* owner,
                const QRect& keepWithin = QRect());
    // As showAt, for rich text made by the caller, which escapes whatever must show as typed.
    void showRichAt(const QPoint& globalPos, const QString& html, QWidget* owner,
                    const QRect& keepWithin = QRect());
    void hide();

    void setShowsOwnTips(QWidget* widget);

    // A tooltip's text as last fitted to its screen, kept because the list shows its tooltip
    // again at every movement of the pointer and a long line takes milliseconds to lay out.
    struct FittedTip {
        QString html;
        int widest = 0;
        QFont font;
        QString tip;
    };

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit TooltipSettings(QObject* parent);

    int hidePause_ = kUsualHidePause;
    FittedTip lastFitted_;
    QSet<const QObject*> showsOwnTips_;
};

// The size of `font` in points, also for a font that was given in pixels (`widget` tells the
// screen resolution then).
int pointSizeOf(const QFont& font, const QWidget* widget);

}  // namespace narrowby::ui
