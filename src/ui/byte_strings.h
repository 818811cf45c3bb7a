// Conversions between Qt's strings and the core's byte strings.
//
// File names cross to the core in the local 8-bit encoding (QFile's), so that a name Qt read from
// the system reaches the system again byte for byte; the core's messages are UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace narrowby::ui {

inline QString fromLocalBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

inline std::string toLocalBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace narrowby::ui
