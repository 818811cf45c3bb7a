// What the window's own source files share, and nothing outside them includes: the designed
// client size, the keyword box's typing limit, the conversions between Qt's strings and the
// core's byte strings, and the mark on selection changes the program makes.
//
// File names cross to the core in the local 8-bit encoding (QFile's), so that a name Qt read from
// the system reaches the system again byte for byte; the core's messages are UTF-8.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace narrowby::ui {

inline constexpr int kClientWidth = 339;
inline constexpr int kClientHeight = 257;
inline constexpr int kKeywordLimit = 100;  // Edit1's typing limit

inline QString fromLocalBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

inline std::string toLocalBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Marks the selection changes made while it lives as the program's own.
class ProgramSelection {
  public:
    explicit ProgramSelection(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~ProgramSelection() { flag_ = previous_; }
    ProgramSelection(const ProgramSelection&) = delete;
    ProgramSelection& operator=(const ProgramSelection&) = delete;

  private:
    bool& flag_;
    bool previous_;
};

}  // namespace narrowby::ui
