// Start-up: the settings, the command line, the start-up file, and the reload timer's state.
//
// startUp runs once, after construction and before the window is shown. Each setting's
// message shows at its turn (applySettings); the timer starts only when start-up is over, so
// that no tick runs between its steps.
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cstdlib>

#include "core/search_history.h"
#include "ui/input_method_switch.h"
#include "ui/keyword_history.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"
#include "ui/message_box.h"

using narrowby::ui::fromLocalBytes;
using narrowby::ui::fromUtf8;
using narrowby::ui::showErrorMessage;
using narrowby::ui::toLocalBytes;

namespace {

bool isSwitch(const QString& argument) {
    return argument.startsWith(QLatin1Char('/')) && argument.indexOf(QLatin1Char('/'), 1) < 0 &&
           !QFileInfo::exists(argument);
}

}  // namespace

void MainWindow::startUp() {
    runGuarded([this] {
        setWindowTitle(QStringLiteral("narrowby - 検索補助"));
        applySettings();
        showStatusTip();  // a code page the settings chose is in force before any load

        reloadButton->setToolTip(
            QStringLiteral("再読込自動") +
            (autoReload ? QStringLiteral("入 (") +
                              QString::number(static_cast<std::int32_t>(reloadInterval)) +
                              QStringLiteral("ミリ秒検査)")
                        : QStringLiteral("切(クリック即読込)")));

        // The command line: every argument names the start-up file as typed, the last one
        // winning, except a switch: a word after one "/" ("/a") that names nothing existing.
        // Here every absolute path starts with "/" (that is how a desktop's "open with" hands a
        // file over), so one holding a second "/" is a file even when it is missing, and its
        // load then fails as a relative name's does.
        startFileFromCommandLine_ = false;
        for (const QString& argument : context_.arguments) {
            if (argument.isEmpty() || isSwitch(argument)) {
                continue;
            }
            file_.setPath(argument);
            startFileFromCommandLine_ = true;
        }

        const QString startFile = file_.path();
        if (!startFile.isEmpty()) {
            // A start-up load records no file stamp: the first tick after it reloads once.
            loadAndFilter(
                startFile, narrowby::ui::FileSession::LoadKind::Whole,
                [this, startFile, fromCommandLine = startFileFromCommandLine_](
                    const narrowby::ui::FileSession::LoadEnd& end) {
                    if (end.read) {
                        return;
                    }
                    QString message = startFile + QStringLiteral("の読込に失敗しました.");
                    if (!fromCommandLine) {
                        message += QStringLiteral("\niniファイルのSTARTREADTXTを確認してください");
                    }
                    showErrorMessage(this, message);
                });
        }

        filterButton->setToolTip(QStringLiteral("最大") + QString::number(search_.resultLimit()) +
                                 QStringLiteral("件表示"));
        if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            setWindowTitle(windowTitle() + QStringLiteral(" [最前面]"));
        }
        setAcceptDrops(true);
    });
    // Ticks wait for start-up to end, also one that a failure cut short: no other handler
    // runs between its steps.
    applyTimerState();
}

void MainWindow::applySettings() {
    using narrowby::settings::InputMode;
    using narrowby::settings::SettingKey;

    const narrowby::settings::SettingsRecord record = narrowby::settings::readSettings(
        toLocalBytes(context_.executablePath),
        narrowby::settings::userSettingsFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
        toLocalBytes(context_.workingDirectory));
    // Each key's message shows at its turn, after the key is applied and before the next.
    auto reportFailures = [&](SettingKey key) {
        for (const narrowby::settings::SettingsMessage& message : record.messages) {
            if (message.key == key) {
                showErrorMessage(this, fromUtf8(message.text));
            }
        }
    };

    const QString startFile = fromLocalBytes(record.startFile);
    if (!startFile.isEmpty()) {
        openDialog->selectFile(startFile);
    }
    file_.setPath(startFile);
    reportFailures(SettingKey::StartReadText);

    keywordInputMode = record.inputMode;
    // The input method frameworks that take calls switch on the box's focus; the hint asks the
    // others (a Wayland compositor's text input among them) for Latin letters at least.
    new narrowby::ui::InputMethodSwitch(keywordBox, keywordInputMode);
    keywordBox->setInputMethodHints(keywordInputMode == InputMode::Close ? Qt::ImhLatinOnly
                                                                         : Qt::ImhNone);
    keywordGroup->setTitle(keywordGroup->title() + fromUtf8(record.inputModeMark));
    reportFailures(SettingKey::ImeMode);

    if (record.stayOnTop) {
        const bool wasVisible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (wasVisible) {
            show();
        }
    }
    reportFailures(SettingKey::FormStyle);

    if (record.maxView) {
        narrowby::SearchOptions options = search_.options();
        options.limit = *record.maxView;
        search_.setOptions(options);
    }
    reportFailures(SettingKey::MaxView);

    if (record.liveFilter) {
        liveFilterCheck->setChecked(true);
    }
    reportFailures(SettingKey::LiveFilter);

    (record.matchAny ? anyTermRadio : allTermsRadio)->setChecked(true);
    reportFailures(SettingKey::MatchAny);

    if (record.reloadInterval) {
        reloadInterval = static_cast<std::uint32_t>(*record.reloadInterval);
    }
    reportFailures(SettingKey::ReloadInterval);

    if (record.autoReload) {
        autoReload = true;
    }
    reportFailures(SettingKey::AutoReload);

    if (record.listFontSize) {
        QFont listFont = resultList->font();
        // Qt refuses sizes of 0 and below and keeps the font as it was.
        if (*record.listFontSize > 0) {
            listFont.setPointSize(*record.listFontSize);
        }
        resultList->setFont(listFont);
    }
    reportFailures(SettingKey::ListFontSize);

    file_.setCodePageChoice(record.codePage);
    reportFailures(SettingKey::CodePage);

    foldWidthAction->setChecked(record.foldWidth);
    reportFailures(SettingKey::FoldWidth);

    foldKanaAction->setChecked(record.foldKana);
    reportFailures(SettingKey::FoldKana);

    excludeAction->setChecked(record.exclude);
    reportFailures(SettingKey::Exclude);

    keywordHistory->open(record.history, narrowby::SearchHistory::defaultPath(
                                             std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
    reportFailures(SettingKey::History);
    lineNumbersAction->setChecked(record.lineNumbers);
    resultList->setLineNumbersShown(record.lineNumbers);
    reportFailures(SettingKey::LineNumbers);
    // Without a dictionary the romaji item cannot be chosen, and asking for it in the settings
    // says so once; the search goes on without it.
    search_.setRomajiDictionary(toLocalBytes(context_.romajiDictionary));
    const QString noDictionary = QStringLiteral("ローマ字辞書が見つかりません");
    const bool romajiAvailable = search_.romajiAvailable();
    romajiAction->setEnabled(romajiAvailable);
    romajiAction->setToolTip(romajiAvailable
                                 ? QString()
                                 : noDictionary + QStringLiteral(" (") + context_.romajiDictionary +
                                       QStringLiteral(": cmigemo-common)"));
    romajiAction->setChecked(record.romaji && romajiAvailable);
    applySearchOptions();
    reportFailures(SettingKey::Romaji);
    if (record.romaji && !romajiAvailable) {
        showErrorMessage(this, noDictionary);
    }
}

void MainWindow::applyTimerState() {
    file_.setPollInterval(reloadInterval);
    file_.setPolling(autoReload);
}
