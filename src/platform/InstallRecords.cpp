#include "InstallRecords.h"

#include <QDir>

#include "platform/IniFile.h"

namespace marlix {

InstallRecords::InstallRecords(QString folder) : m_path(QDir(folder).filePath(QLatin1String(FileName))) {}

InstallRecord InstallRecords::read(QByteArrayView baseName) const
{
    // A base name that is no section name (empty, or holding a bracket or a line break) has no record.
    if (baseName.isEmpty() || !IniFile::canHold(baseName) || baseName.contains(']'))
        return {};
    const IniFile ini(m_path);
    return {ini.readString(baseName, "InstallPath"), ini.readString(baseName, "Version")};
}

} // namespace marlix
