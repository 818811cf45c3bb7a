// Lines shown while a file loads, and lines read where a file lies that changes under them.
//
// A load that lasts (a big compressed file, decoded as it loads) shows the matching lines of what
// it has read as it reads it, in file order, up to the limit; typing during it lists the lines read
// by the new text; Esc gives back the lines before it; and when it ends, the list and the status
// are what a whole load followed by the filter gives. A file read where it lies (mapped) that is
// cut short, rewritten in place or replaced shows no row of mixed bytes: painting, a copy, a
// tooltip or a filter finds it changed, the file is read again, and the rows are then a fresh
// load's.
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <chrono>
#include <string>

#include "core/filter/keyword_filter.h"
#include "core/report/status_line.h"
#include "core/store/line_store.h"
#include "window_fixture.h"

using namespace window_test;
using namespace std::chrono_literals;

namespace {

// Lines of a big file: "line N", and " marker" on every 1001st.
QByteArray bigText(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 20);
    for (int i = 0; i < lines; ++i) {
        text += "line " + std::to_string(i) + (i % 1001 == 7 ? " marker\n" : " filler text\n");
    }
    return QByteArray::fromStdString(text);
}

QByteArray gzipped(const QByteArray& bytes) {
    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// What the list shows after a whole load of `bytes` filtered by `keyword`, with the limit of 500.
QStringList wholeLoadRows(const QByteArray& bytes, const std::string& keyword) {
    narrowby::LineStore store;
    store.assign(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const narrowby::FilterResult result = narrowby::runFilter(
        store, narrowby::queryFromTypedText(keyword, store.codePage(), {}), {.limit = 500});
    QStringList rows;
    for (const narrowby::LineIndex line : result.lines) {
        rows << QString::fromStdString(std::string(store.line(line)));
    }
    return rows;
}

bool setModified(const QString& path, qint64 seconds) {
    const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

}  // namespace

class GrowingLinesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Big enough that decoding it lasts well past the first rows on any machine.
        text_ = bigText(8'000'000);
        packed_ = gzipped(text_);
    }
    void init() {
        scratch_ = std::make_unique<Scratch>();
        scratch_->write(QStringLiteral("small.txt"), "old one\nold two marker\n");
        scratch_->write(QStringLiteral("big.log.gz"), packed_);
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        form_ = scratch_->start({QStringLiteral("small.txt")});
        QCOMPARE(rowTexts(form_.get()).size(), 2);
        form_->setWorkBudget(0ms);
    }
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    // The first rows show while the file still loads, in file order; typing lists the lines read
    // by the new text; the end is a whole load's list and status.
    void rowsShowWhileTheFileLoads() {
        form_->openDroppedFile(scratch_->path(QStringLiteral("big.log.gz")));
        // The rows of the file before stay until the first lines of this one are read.
        QTRY_VERIFY_WITH_TIMEOUT(
            form_->fileSession().linesGrowing() || !form_->fileSession().loading(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !rowTexts(form_.get()).isEmpty() || !form_->fileSession().loading(), 60000);
        QVERIFY2(form_->fileSession().loading(), "the load ended before its first rows showed");
        QVERIFY(form_->fileSession().linesGrowing());
        const QStringList first = rowTexts(form_.get());
        QCOMPARE(first.value(0), QStringLiteral("line 0 filler text"));
        for (int i = 0; i < first.size(); ++i) {
            QCOMPARE(
                first[i],
                QStringLiteral("line %1 %2").arg(i).arg(i % 1001 == 7 ? "marker" : "filler text"));
        }
        controls(form_).keywordBox->setText(QStringLiteral("marker"));
        controls(form_).filterButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            !rowTexts(form_.get()).isEmpty() || !form_->fileSession().loading(), 60000);
        const bool stillLoading = form_->fileSession().loading();
        const QStringList marked = rowTexts(form_.get());
        const QStringList expected = wholeLoadRows(text_, "marker");
        if (stillLoading) {
            QVERIFY(!marked.isEmpty());
            QCOMPARE(marked, expected.mid(0, marked.size()));
        }
        // Once the load ends, its rows stay until the whole file's replace them: the list never
        // goes blank on the way.
        const QAbstractItemModel* rows = controls(form_).resultList->model();
        bool blank = false;
        const QMetaObject::Connection watch =
            connect(rows, &QAbstractItemModel::modelReset, this, [&] {
                blank = blank || (!form_->fileSession().linesGrowing() && rows->rowCount() == 0);
            });
        QTRY_VERIFY_WITH_TIMEOUT(!form_->fileSession().loading(), 120000);
        QTRY_COMPARE(rowTexts(form_.get()), expected);
        disconnect(watch);
        QVERIFY(!stillLoading || !blank);
        const QString status = QString::fromStdString(narrowby::composeStatusLine(
            0, static_cast<std::uint64_t>(expected.size()), 8'000'000, 500));
        QTRY_COMPARE(controls(form_).statusPanel->text(), status);
    }

    // Esc while the rows of the file being loaded show gives back the lines before it.
    void escapeGivesBackTheLinesBefore() {
        form_->openDroppedFile(scratch_->path(QStringLiteral("big.log.gz")));
        QTRY_VERIFY_WITH_TIMEOUT(
            form_->fileSession().linesGrowing() || !form_->fileSession().loading(), 60000);
        QVERIFY2(form_->fileSession().linesGrowing(),
                 "the load ended before its first rows showed");
        QTest::keyClick(form_.get(), Qt::Key_Escape);
        QVERIFY(!form_->fileSession().loading());
        QTRY_COMPARE(rowTexts(form_.get()),
                     (QStringList{QStringLiteral("old one"), QStringLiteral("old two marker")}));
        QCOMPARE(form_->fileSession().lines().lineCount(), 2u);
    }

    // A file read where it lies that changes under its lines: whichever road finds it first (a
    // paint, a copy, a tooltip, a filter), no row of mixed bytes is taken as the file's, and the
    // rows end as a fresh load of the file lists them.
    void aMappedFileThatChangesIsReadAgain_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("road");
        for (const char* change : {"cut short", "rewritten in place", "grown"}) {
            for (const char* road : {"paint", "copy", "filter"}) {
                QTest::newRow((std::string(change) + ", " + road).c_str())
                    << QString::fromLatin1(change) << QString::fromLatin1(road);
            }
        }
    }
    void aMappedFileThatChangesIsReadAgain() {
        QFETCH(QString, change);
        QFETCH(QString, road);
        QByteArray before;
        for (int i = 0; i < 3000; ++i) {
            before += "entry " + QByteArray::number(i) + " old\n";
        }
        const QString path = scratch_->path(QStringLiteral("mapped.txt"));
        scratch_->write(QStringLiteral("mapped.txt"), before);
        QVERIFY(setModified(path, 1600000000));
        form_->setWorkBudget(60s);
        form_->fileSession().setByteKeeping(narrowby::ByteKeeping::Map);
        form_->openDroppedFile(path);
        QVERIFY(form_->fileSession().lines().mapped());
        QCOMPARE(rowTexts(form_.get()).value(0), QStringLiteral("entry 0 old"));

        QByteArray after = before;
        if (change == "cut short") {
            after.truncate(before.size() / 3);
            after.truncate(after.lastIndexOf('\n') + 1);
            QVERIFY(::truncate(QFile::encodeName(path).constData(), after.size()) == 0);
        } else if (change == "rewritten in place") {
            after.replace("old", "NEW");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(after), after.size());
            file.close();
            QVERIFY(setModified(path, 1600000100));
        } else {
            after += "entry 3000 new\n";
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write("entry 3000 new\n");
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        if (road == "paint") {
            form_->show();
            QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
            controls(form_).resultList->viewport()->repaint();
        } else if (road == "copy") {
            controls(form_).resultList->selectAll();
            controls(form_).copySelectedAction->trigger();
            // Nothing of the changed file went to the clipboard.
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        } else {
            controls(form_).filterButton->click();
        }
        QTRY_VERIFY(!form_->fileSession().loading());
        QTRY_VERIFY(form_->fileSession().lines().unchanged());
        QTRY_COMPARE(rowTexts(form_.get()), wholeLoadRows(after, ""));
    }

  private:
    QByteArray text_;
    QByteArray packed_;
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(GrowingLinesTest)
#include "growing_lines_test.moc"
