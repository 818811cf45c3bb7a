// The note of the code page the lines were read in, from the figures the load gives.
#include "ui/code_page_note_text.h"

#include <QtTest>

using narrowby::CodePageId;
using narrowby::CodePageNote;

// Checks a plain function from figures to text, one data row per case, with no file read.
class CodePageNoteTextTest : public QObject {
    Q_OBJECT

  private slots:
    void text_data() {
        // The code page travels as an int and is cast back in text(). Column types must match
        // QFETCH exactly, hence the ULL suffixes.
        QTest::addColumn<int>("codePage");
        QTest::addColumn<qulonglong>("invalidLines");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("text");
        QTest::newRow("clean") << int(CodePageId::Utf8) << 0ULL << true << "UTF-8";
        // With no invalid lines, exact makes no difference: the name stands alone.
        QTest::newRow("clean in the pieces looked at")
            << int(CodePageId::Cp932) << 0ULL << false << "Shift_JIS";
        QTest::newRow("invalid lines, all counted")
            << int(CodePageId::Utf8) << 12ULL << true << "UTF-8 · 12 行に不正なバイト";
        // A count that isn't exact is a lower bound, so 以上 ("or more") follows 行.
        QTest::newRow("invalid lines in the pieces looked at")
            << int(CodePageId::EucJp) << 12ULL << false << "EUC-JP · 12 行以上に不正なバイト";
        QTest::newRow("one line") << int(CodePageId::Cp932) << 1ULL << true
                                  << "Shift_JIS · 1 行に不正なバイト";
        // Cut to 32 bits, 5000000000 would read 705032704.
        QTest::newRow("more lines than 32 bits count")
            << int(CodePageId::Utf8) << 5000000000ULL << true
            << "UTF-8 · 5000000000 行に不正なバイト";
        QTest::newRow("UTF-16") << int(CodePageId::Utf16) << 0ULL << true << "UTF-16";
    }
    void text() {
        QFETCH(int, codePage);
        QFETCH(qulonglong, invalidLines);
        QFETCH(bool, exact);
        QFETCH(QString, text);
        QCOMPARE(
            narrowby::ui::codePageNoteText(CodePageNote{CodePageId(codePage), invalidLines, exact}),
            text);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(CodePageNoteTextTest)
#include "code_page_note_text_test.moc"
