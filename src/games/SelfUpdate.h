#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/IniFile.h"

namespace marlix {

// Writes a resource of the program (a Qt resource path such as ":/updater/...") to a file, made
// executable; false when the resource is missing or the file cannot be written.
bool ExtractRes(const QString& resource, const QString& path);

// What the updater needs to replace the lobby: whom to wait for, where the installer is, where to
// save it and how to start the lobby again.
struct UpdaterLaunch
{
    qint64 lobbyPid = 0;
    QUrl site;
    QString folder;
    QString lobbyProgram;
    QStringList lobbyArguments;

    QStringList arguments() const;
    // Nothing when the arguments are not the updater's.
    static std::optional<UpdaterLaunch> fromArguments(const QStringList& arguments);
};

// The updater is written beside the program, or into the data folder when the program's folder
// cannot be written to; it is started detached. False when it could not be written or started.
bool startUpdater(const QString& resource, const QString& programFolder, const QString& dataFolder,
                  const UpdaterLaunch& launch);

// Whether the program at this path came from the system's package manager (under /usr, but not
// /usr/local, where builds from source go): then that manager replaces it, never its self-update.
bool installedAsPackage(const QString& programFile);

// What the lobby and its updater keep of a self-update in the settings folder: the version the lobby
// went for, why the update failed (the updater's words) and whether the player has been told.
struct UpdateAttempt
{
    static constexpr const char* FileName = "lobbyupdate.ini";

    QByteArray version;
    QString failure;
    bool told = false;

    static UpdateAttempt read(const QString& folder);
    IniWriteResult write(const QString& folder) const;
};

// The lobby installer finds the program it replaces in this variable of its environment.
inline constexpr const char* LobbyProgramVariable = "MARLIX_LOBBY_PROGRAM";

inline constexpr const char* UpdaterResource = ":/updater/marlix-lobby-updater";
inline constexpr const char* UpdaterFileName = "marlix-lobby-updater";

} // namespace marlix
