// The list's popup items that change what a search lists: excluded terms (from the settings or
// switched in the menu), their place after the fold items, and the highlight that leaves excluded
// terms unpainted.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

#include "ui/result_list_model.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

const QByteArray kLog = "error disk full\nerror timeout\nwarning disk\ninfo -1\n";

QStringList search(MainWindow* form, const QString& keywords) {
    form->keywordBox->setText(keywords);
    form->runFilter();
    return rowTexts(form);
}

}  // namespace

class SearchItemsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("log.txt"), kLog);
    }
    void cleanup() { scratch_.reset(); }

    void exclusionItem_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("switched");  // the item triggered once
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("off: -1 is text") << QByteArray() << false << "-1" << false
                                         << QStringList{"info -1"} << QStringList();
        QTest::newRow("on from the settings")
            << QByteArray("EXCLUDE=1\n") << false << "error -disk" << true
            << QStringList{"error timeout"} << QStringList();
        QTest::newRow("switched on")
            << QByteArray() << true << "-disk" << true
            << QStringList{"error timeout", "info -1"} << QStringList();
        QTest::newRow("switched off") << QByteArray("EXCLUDE=1\n") << true << "-1" << false
                                      << QStringList{"info -1"} << QStringList();
        QTest::newRow("bad setting") << QByteArray("EXCLUDE=2\n") << false << "-1" << false
                                     << QStringList{"info -1"} << QStringList{"EXCLUDEが不正"};
    }
    void exclusionItem() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, switched);
        QFETCH(QString, keywords);
        QFETCH(bool, on);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        scratch_->writeSettings("[NRBY]\n" + settings);
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("log.txt")});
        form->keywordBox->setText(keywords);
        if (switched) {
            form->excludeAction->trigger();  // runs the filter again
        } else {
            form->runFilter();
        }
        QCOMPARE(rowTexts(form.get()), rows);
        QCOMPARE(form->excludeAction->isChecked(), on);
        QCOMPARE(form->searchSession().exclusions(), on);
        QCOMPARE(answerer.texts(), messages);
    }

    // The item is checkable and follows the fold items; excluded terms are not marked.
    void exclusionItemPlaceAndMarks() {
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("log.txt")});
        const QList<QAction*> items = form->resultMenu->actions();
        QVERIFY(form->excludeAction->isCheckable());
        QCOMPARE(form->excludeAction->text(), QStringLiteral("除外語（-語）を使う"));
        QCOMPARE(items.indexOf(form->excludeAction), items.indexOf(form->foldKanaAction) + 1);
        form->excludeAction->trigger();
        QCOMPARE(search(form.get(), QStringLiteral("error -disk")), QStringList{"error timeout"});
        QCOMPARE(form->searchSession().terms(), std::vector<std::string>{"error"});
    }

  private:
    std::unique_ptr<Scratch> scratch_;
};

QTEST_MAIN(SearchItemsTest)
#include "search_items_test.moc"
