#include "ui/quoted_name_guard.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QString>

namespace narrowby::ui {

void keepQuotedNames(QFileDialog& dialog) {
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        return;
    }
    // The dialog's own handler of a change runs before this one and may write the box again
    // inside it, so the box can already hold a newer text than the one reported.
    QObject::connect(nameBox, &QLineEdit::textChanged, &dialog,
                     [&dialog, nameBox, held = QString()](const QString& reported) mutable {
                         const bool userCanChangeIt =
                             !dialog.isVisible() || dialog.isActiveWindow();
                         const QString now = nameBox->text();
                         if (userCanChangeIt) {
                             held = now;
                             return;
                         }
                         const QString keep = reported.contains(QLatin1Char('"')) ? reported
                                              : held.contains(QLatin1Char('"'))   ? held
                                                                                  : now;
                         held = keep;
                         if (now != keep) {
                             nameBox->setText(keep);
                         }
                     });
}

}  // namespace narrowby::ui
