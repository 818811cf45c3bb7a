// What the context window's tests and the line-number tests share: a window started on a file
// of thirty numbered lines, four of them listed by the search "hit", and the steps the user takes
// on it. Each test slot starts afresh (init) and may start the window again with other settings.
#pragma once

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLineEdit>
#include <QtTest>
#include <memory>
#include <optional>

#include "ui/context_window.h"
#include "ui/line_rows_model.h"
#include "window_fixture.h"

namespace window_test {

// Thirty lines "line N"; "hit" on lines 5, 12, 13 and 25 (indices 4, 11, 12, 24); line 20 is
// longer than a row or a tooltip shows.
inline constexpr int kLines = 30;
inline const QList<qulonglong> kHitLines{4, 11, 12, 24};
inline const QByteArray kLongTail(9000, 'x');

inline QByteArray dataFile(int lines) {
    QByteArray data;
    for (int i = 1; i <= lines; ++i) {
        data += "line " + QByteArray::number(i);
        if (i == 5 || i == 12 || i == 13 || i == 25) {
            data += " hit";
        }
        if (i == 20) {
            data += " " + kLongTail;
        }
        data += "\r\n";
    }
    return data;
}

inline QString lineText(int index) {
    QString text = QStringLiteral("line %1").arg(index + 1);
    if (kHitLines.contains(static_cast<qulonglong>(index))) {
        text += QStringLiteral(" hit");
    }
    if (index == 19) {
        text += QLatin1Char(' ') + QString::fromLatin1(kLongTail);
    }
    return text;
}

inline void clickRow(QAbstractItemView* view, int row,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(index).center());
}

inline std::optional<qulonglong> markedLine(const narrowby::ui::ContextWindow* window) {
    return window->model()->markedLine();
}

inline int contextCurrentRow(const narrowby::ui::ContextWindow* window) {
    return window->lineList()->currentIndex().row();
}

// A shown window takes a new size when the window system says so; the rows are laid out anew
// only then.
inline void resizeShown(narrowby::ui::ContextWindow* window, const QSize& size) {
    window->resize(size);
    QTRY_VERIFY(window->lineList()->height() <= size.height() &&
                window->lineList()->width() <= size.width());
}

inline QWidget* gutterOf(QAbstractItemView* view) {
    return view->findChild<QWidget*>(QStringLiteral("lineNumberGutter"));
}

// The shared steps; a test class derives from it and calls init() and cleanup() from its own.
class HitLinesTest : public QObject {
  protected:
    void startAfresh() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("data.txt"), dataFile(kLines));
        startOn(QByteArray());
    }
    void finish() {
        form_.reset();
        scratch_.reset();
    }
    void startOn(const QByteArray& settings) {
        form_.reset();
        scratch_->writeSettings("[NRBY]\n" + settings);
        form_ = scratch_->start({QStringLiteral("data.txt")});
        QVERIFY(showActive(form_.get()));
        runFilter(QStringLiteral("hit"));
        QCOMPARE(form_->resultModel()->rowCount(), 4);
    }
    void runFilter(const QString& keywords) {
        controls(form_).keywordBox->setText(keywords);
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
    }
    void openOn(int row) {
        clickRow(controls(form_).resultList, row);
        const bool first = form_->contextWindow() == nullptr;
        controls(form_).showContextAction->trigger();
        narrowby::ui::ContextWindow* window = form_->contextWindow();
        QVERIFY(window != nullptr);
        if (first) {
            // Every later change of its rows is checked against the rules of item models.
            new QAbstractItemModelTester(window->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         window->model());
        }
        QTRY_VERIFY(window->isVisible());
    }

    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

}  // namespace window_test
