#include "ui/toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace narrowby::ui {

namespace {

// The texts of the open dialog that Qt's Japanese catalogue leaves in English: the names of the
// kinds of entry in its type column (a file's type comes from the MIME database, named in the
// default locale) and of the computer in its side bar.
class MissingToolkitTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        struct Text {
            const char* context;
            const char* source;
            const char* japanese;
        };
        static constexpr Text kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダ"},
            {"QAbstractFileIconProvider", "File", "ファイル"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QAbstractFileIconProvider", "Shortcut", "ショートカット"},
            {"QAbstractFileIconProvider", "Unknown", "不明"},
            {"QFileDialog", "Computer", "コンピュータ"},
        };
        if (context == nullptr || sourceText == nullptr) {
            return {};
        }
        for (const Text& text : kTexts) {
            if (std::strcmp(context, text.context) == 0 &&
                std::strcmp(sourceText, text.source) == 0) {
                return QString::fromUtf8(text.japanese);
            }
        }
        return {};  // a null text: the next catalogue is asked
    }

    bool isEmpty() const override { return false; }
};

}  // namespace

bool installToolkitTranslation(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Installed first, asked last: Qt's own catalogue answers before it.
    QCoreApplication::installTranslator(new MissingToolkitTexts(&app));
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace narrowby::ui
