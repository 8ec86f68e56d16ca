/*
 * Carries out the lobby's self-update. The updater program is copied out of the program's
 * resources into a writable folder and started detached, with an argument list that fromArguments
 * reads back. UpdateAttempt keeps a small ini file in a folder: the version an update went for,
 * the failure text and whether the player was told. installedAsPackage decides from the program's
 * path whether the lobby may replace itself at all.
 */
#include "SelfUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace marlix {

bool ExtractRes(const QString& resource, const QString& path)
{
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // A running updater of an earlier update keeps its own copy: a new file replaces the name.
    QSaveFile target(path);
    // A short write counts as failure because the byte count must equal the resource's size. Only
    // commit() puts the new file under its name; if any step fails the save file is dropped and an
    // existing file keeps its content.
    if (!target.open(QIODevice::WriteOnly) || target.write(source.readAll()) != source.size() || !target.commit())
        return false;
    // The permissions are set on the committed file: owner read, write and execute, nothing for
    // group or others.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList UpdaterLaunch::arguments() const
{
    // Options go as name-value pairs before "--", and everything after it is the lobby's own
    // command line. That way none of the lobby's arguments is read as an option. Example: pid 42
    // gives "--wait", "42", …, "--restart", program, "--", then the lobby's arguments.
    return QStringList{QStringLiteral("--wait"),    QString::number(lobbyPid),
                       QStringLiteral("--site"),    site.toString(),
                       QStringLiteral("--folder"),  folder,
                       QStringLiteral("--restart"), lobbyProgram,
                       QStringLiteral("--")} +
           lobbyArguments;
}

std::optional<UpdaterLaunch> UpdaterLaunch::fromArguments(const QStringList& arguments)
{
    UpdaterLaunch launch;
    qsizetype i = 0;
    // Reads pairs until it meets "--" or fewer than two items remain. An unknown option name
    // refuses the whole list, and a repeated option keeps its last value.
    for (; i + 1 < arguments.size() && arguments[i] != QLatin1String("--"); i += 2) {
        const QString& value = arguments[i + 1];
        if (arguments[i] == QLatin1String("--wait"))
            launch.lobbyPid = value.toLongLong();
        else if (arguments[i] == QLatin1String("--site"))
            launch.site = QUrl(value, QUrl::StrictMode);
        else if (arguments[i] == QLatin1String("--folder"))
            launch.folder = value;
        else if (arguments[i] == QLatin1String("--restart"))
            launch.lobbyProgram = value;
        else
            return std::nullopt;
    }
    // i below the size means "--" was found; a list without it is refused. A list is also refused
    // without a positive pid, a valid site, a folder or a program. toLongLong gives 0 for text
    // that is no number, so "--wait abc" fails as well.
    if (i >= arguments.size() || launch.lobbyPid <= 0 || !launch.site.isValid() || launch.folder.isEmpty() ||
        launch.lobbyProgram.isEmpty())
        return std::nullopt;
    // What follows "--" may be empty; the lobby is then restarted with no arguments.
    launch.lobbyArguments = arguments.mid(i + 1);
    return launch;
}

namespace {

constexpr const char* AttemptSection = "Update";

QString attemptPath(const QString& folder)
{
    return folder + QLatin1Char('/') + QLatin1String(UpdateAttempt::FileName);
}

} // namespace

UpdateAttempt UpdateAttempt::read(const QString& folder)
{
    const IniFile file(attemptPath(folder));
    UpdateAttempt attempt;
    attempt.version = file.readString(AttemptSection, "Version");
    attempt.failure = QString::fromUtf8(file.readString(AttemptSection, "Failure"));
    // The default 0 makes an absent Told key read as not told.
    attempt.told = file.readInteger(AttemptSection, "Told", 0) != 0;
    return attempt;
}

IniWriteResult UpdateAttempt::write(const QString& folder) const
{
    // One line each: whatever an installer said, its line breaks do not make keys of their own.
    QByteArray said = failure.toUtf8();
    said.replace('\n', ' ').replace('\r', ' ').replace('\0', ' ');
    // Creates the folder and its parents when they do not exist yet.
    QDir().mkpath(folder);
    return IniFile(attemptPath(folder))
        .writeAll({{AttemptSection, "Version", version},
                   {AttemptSection, "Failure", said.left(IniFile::kMaxValueLength)},
                   {AttemptSection, "Told", told ? "1" : "0"}});
}

bool startUpdater(const QString& resource, const QString& programFolder, const QString& dataFolder,
                  const UpdaterLaunch& launch)
{
    // The program's folder is tried first. The data folder is tried only when the program's folder
    // is not writable or the copy into it fails. Once a copy succeeds its start decides the
    // result: a failed start is not retried in the other folder.
    for (const QString& folder : {programFolder, dataFolder}) {
        const QString path = QDir(folder).filePath(QLatin1String(UpdaterFileName));
        if (QFileInfo(folder).isWritable() && ExtractRes(resource, path))
            return QProcess::startDetached(path, launch.arguments());
    }
    return false;
}

bool installedAsPackage(const QString& programFile)
{
    const QString path = QDir::cleanPath(programFile);
    // cleanPath resolves "." and ".." first, so "/usr/local/../bin/x" counts as "/usr/bin/x".
    // Example: "/usr/bin/lobby" is packaged; "/usr/local/bin/lobby" and "/opt/lobby" are not.
    return path.startsWith(QLatin1String("/usr/")) && !path.startsWith(QLatin1String("/usr/local/"));
}

} // namespace marlix
