// Text between the system's UTF-8 strings and Qt's strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tarv::ui {

inline QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQt(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace tarv::ui
