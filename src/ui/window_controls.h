// WindowControls: the main window's controls and components, in the order of the form. Each
// carries its name as its object name; the window holds them (MainWindow derives from this
// privately) and tests find them by those names into the same struct (tests/ui/window_fixture.h).
#pragma once

class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace narrowby::ui {

class KeywordHistory;
class ResultListView;

struct WindowControls {
    QGroupBox* keywordGroup = nullptr;
    QLineEdit* keywordBox = nullptr;
    QPushButton* filterButton = nullptr;
    QPushButton* clearButton = nullptr;
    QGroupBox* resultGroup = nullptr;
    ResultListView* resultList = nullptr;
    QToolButton* aboutButton = nullptr;
    QPushButton* exitButton = nullptr;
    QLabel* statusPanel = nullptr;
    QToolButton* templateButton = nullptr;
    QPlainTextEdit* templateText = nullptr;
    QPushButton* openButton = nullptr;
    QFileDialog* openDialog = nullptr;
    QCheckBox* liveFilterCheck = nullptr;
    QRadioButton* allTermsRadio = nullptr;
    QRadioButton* anyTermRadio = nullptr;
    QMenu* resultMenu = nullptr;
    QAction* copyAllAction = nullptr;
    QAction* copySelectedAction = nullptr;
    QAction* copySeparator = nullptr;
    QAction* copyToKeywordsAction = nullptr;
    QAction* codePageSeparator = nullptr;
    QMenu* codePageMenu = nullptr;
    QAction* codePageAutoAction = nullptr;
    QAction* codePageSjisAction = nullptr;
    QAction* codePageUtf8Action = nullptr;
    QAction* codePageEucJpAction = nullptr;
    QAction* codePageUtf16Action = nullptr;
    QAction* foldWidthAction = nullptr;
    QAction* foldKanaAction = nullptr;
    QAction* excludeAction = nullptr;
    QAction* showAllAction = nullptr;
    QAction* clearHistoryAction = nullptr;
    QAction* contextSeparator = nullptr;
    QAction* showContextAction = nullptr;
    QAction* lineNumbersAction = nullptr;
    QAction* copyNumberedAction = nullptr;
    QAction* romajiAction = nullptr;
    QToolButton* reloadButton = nullptr;
    KeywordHistory* keywordHistory = nullptr;  // the keyword box's recent searches
};

}  // namespace narrowby::ui
