#pragma once
// The one pair of helpers between the system's UTF-8 std::string and Qt's QString.
#include <QString>
#include <string>

inline QString QStr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string StdStr(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}
