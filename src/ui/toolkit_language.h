// The toolkit's own texts (the open dialog's buttons, labels and file types, a text box's
// standard context menu) in Japanese, as the program's own texts are, whatever the system's
// language.
#pragma once

class QCoreApplication;

namespace narrowby::ui {

// Makes Japanese the language of the toolkit's texts in `app`, which owns what is installed from
// then on: Qt's Japanese translation of its base module (qtbase_ja.qm from Qt's translations
// folder), the few texts of the open dialog that it lacks, and Japanese as the default locale, in
// which file types and dates are named. False when Qt's catalogue is missing or unreadable: the
// toolkit's texts then stay in English but for those few.
bool installToolkitTranslation(QCoreApplication& app);

}  // namespace narrowby::ui
