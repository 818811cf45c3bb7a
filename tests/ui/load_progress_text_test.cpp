// The status panel's text while a load runs, from known figures: percent and megabytes rounded
// down, 0% while the size is not known.
#include <QtTest>
#include <cstdint>

#include "ui/load_progress_text.h"

// Feeds pairs of byte counts, done and total, to the load text function and compares the whole
// string it returns, so spacing and punctuation count as much as the figures.
class LoadProgressTextTest : public QObject {
    Q_OBJECT

  private slots:
    void showsPercentAndMegabytesRead_data() {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("the worked example") << quint64{450'000'000} << quint64{1'000'000'000}
                                            << QStringLiteral(" 読込中 45% (450 / 1000 MB)");
        // A total of zero must not reach a division as the divisor.
        QTest::newRow("size not known yet")
            << quint64{0} << quint64{0} << QStringLiteral(" 読込中 0% (0 / 0 MB)");
        QTest::newRow("rounded down, never up")
            << quint64{999'999} << quint64{1'000'000} << QStringLiteral(" 読込中 99% (0 / 1 MB)");
        // The total tells the units apart: 3,000,000 bytes give 3 here, but would give 2 if
        // divided by 1,048,576. The percentage is 34.95 before rounding.
        QTest::newRow("megabytes are 10^6 bytes")
            << quint64{1'048'576} << quint64{3'000'000} << QStringLiteral(" 読込中 34% (1 / 3 MB)");
        // Both megabyte figures round to 0, so the 100% can only come from the byte counts.
        QTest::newRow("all read") << quint64{29} << quint64{29}
                                  << QStringLiteral(" 読込中 100% (0 / 0 MB)");
        // Both counts exceed 32 bits.
        QTest::newRow("past 4 GiB") << quint64{5'000'000'000} << quint64{10'000'000'000}
                                    << QStringLiteral(" 読込中 50% (5000 / 10000 MB)");
    }
    void showsPercentAndMegabytesRead() {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(QString, text);
        QCOMPARE(narrowby::ui::loadProgressText(done, total), text);
    }
};

QTEST_MAIN(LoadProgressTextTest)
#include "load_progress_text_test.moc"
