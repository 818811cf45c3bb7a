// The toolkit's own texts (the open dialog's buttons and labels, a text box's standard context
// menu) in Japanese, as the program's own texts are, whatever the system's language.
#pragma once

class QCoreApplication;

namespace narrowby::ui {

// Installs Qt's Japanese translation of its base module (qtbase_ja.qm from Qt's translations
// folder) into `app`, which owns it from then on. False when the catalogue is missing or
// unreadable: the toolkit's texts then stay in English.
bool installToolkitTranslation(QCoreApplication& app);

}  // namespace narrowby::ui
