// The status panel's tool tip: the status line, then each note that applies below it, one a line
// (the count of every matching line, and whatever else the panel has to say about the file).
// Notes that are empty are left out, so callers pass each note whether it applies or not.
#pragma once

#include <QString>
#include <QStringList>

namespace narrowby::ui {

inline QString composeStatusTip(const QString& statusLine, const QStringList& notes) {
    QStringList lines{statusLine};
    for (const QString& note : notes) {
        if (!note.isEmpty()) {
            lines << note;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace narrowby::ui
