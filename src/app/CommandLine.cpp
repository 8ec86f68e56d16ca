/*
 * Turns the program's argument list into a CommandLine without printing or exiting. It declares
 * the lobby's own options and, hidden from help, the window system's, parses once, and then checks
 * the results in a fixed order. The first problem sets exit code 2 and a message for standard
 * error and returns at once. Help and version only fill output and leave run false. run becomes
 * true only after every given value has been turned into its typed field.
 */
#include "CommandLine.h"

#include <utility>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "app/SiteAddress.h"
#include "platform/GamePorts.h"

namespace marlix {

namespace {

// Exit status for every usage error below; run stays false with it.
constexpr int UsageError = 2;

// The options the window system takes out of the arguments itself.
const char* const kToolkitOptionsWithValue[] = {"platform",        "platformpluginpath", "platformtheme", "plugin",
                                                "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
                                                "display",         "geometry",           "style",         "stylesheet",
                                                "qmljsdebugger"};
const char* const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Declaring these lets the parser accept them instead of failing with an unknown option; the
// argument list is taken by const reference, so they stay in it for the window system to read
// later.
void addToolkitOption(QCommandLineParser& parser, const char* name, bool withValue)
{
    QCommandLineOption option{QString::fromLatin1(name)};
    // With a value name the parser takes the following argument as the value ("-display :1");
    // without one the option is a bare flag.
    if (withValue)
        option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, int defaultPort)
{
    QCommandLineParser parser;
    // The window system's options are written with one dash ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral("The Lobby: chat, host and join games with players online."));
    // Kept so that isSet can be tested after parse(): unlike process(), parse() does not print
    // help or quit by itself.
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption serverOption(
        QStringLiteral("server"),
        QStringLiteral("Log in to the lobby server HOST, on PORT (default %1).").arg(defaultPort),
        QStringLiteral("HOST[:PORT]"));
    parser.addOption(serverOption);
    const QCommandLineOption tlsOption(QStringLiteral("tls"),
                                       QStringLiteral("Reach the server over TLS, its certificate checked."));
    parser.addOption(tlsOption);
    const QCommandLineOption tlsCaOption(
        QStringLiteral("tls-ca"),
        QStringLiteral("Trust the certificate authorities in FILE (PEM) beside the system's for the server."),
        QStringLiteral("FILE"));
    parser.addOption(tlsCaOption);
    const QCommandLineOption siteOption(QStringLiteral("site"),
                                        QStringLiteral("Download games and updates from the lobby web site URL."),
                                        QStringLiteral("URL"));
    parser.addOption(siteOption);
    const QCommandLineOption presenceOption(
        QStringLiteral("presence-port"),
        QStringLiteral("Learn on PORT when a game program runs (default %1, or $%2). Each lobby on one machine needs "
                       "its own.")
            .arg(GamePorts::kPresence)
            .arg(QLatin1String(GamePorts::kPresenceVariable)),
        QStringLiteral("PORT"));
    parser.addOption(presenceOption);
    const QCommandLineOption gameOption(
        QStringLiteral("game-port"),
        QStringLiteral("Games talk on PORT (default %1, or $%2); a relayed game's joiner listens there.")
            .arg(GamePorts::kGame)
            .arg(QLatin1String(GamePorts::kGameVariable)),
        QStringLiteral("PORT"));
    parser.addOption(gameOption);
    for (const char* name : kToolkitOptionsWithValue)
        addToolkitOption(parser, name, true);
    for (const char* name : kToolkitFlags)
        addToolkitOption(parser, name, false);

    CommandLine line;
    const QString program = QCoreApplication::applicationName();
    // A parse failure covers unknown options and options missing their value; the parser's own
    // text is followed by a pointer to --help.
    if (!parser.parse(arguments)) {
        line.exitCode = UsageError;
        line.error = program + QStringLiteral(": ") + parser.errorText() + QStringLiteral("\nTry '") + program +
                     QStringLiteral(" --help' for more information.\n");
        return line;
    }
    // Help and version are looked at before positional arguments and option values, so "--help
    // --server :bad" still prints help.
    if (parser.isSet(helpOption)) {
        // Without an application object the parser does not know the program's name.
        line.output = parser.helpText().replace(QStringLiteral("<executable_name>"), program);
        return line;
    }
    if (parser.isSet(versionOption)) {
        line.output = program + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return line;
    }
    // The lobby takes no positional arguments; only the first stray one is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        line.exitCode = UsageError;
        line.error = program + QStringLiteral(": unexpected argument '") + parser.positionalArguments().front() +
                     QStringLiteral("'\n");
        return line;
    }
    if (parser.isSet(serverOption)) {
        line.server = parseServerAddress(parser.value(serverOption), defaultPort);
        if (!line.server) {
            line.exitCode = UsageError;
            line.error = program + QStringLiteral(": --server wants HOST, HOST:PORT or [IPv6]:PORT with a port "
                                                  "from 1 to 65535\n");
            return line;
        }
    }
    line.tls = parser.isSet(tlsOption);
    if (parser.isSet(tlsCaOption)) {
        // fromPath reads the given path as PEM; an empty list covers both a file that cannot be
        // read and one holding no certificate, and both end the run.
        line.tlsAuthorities = QSslCertificate::fromPath(parser.value(tlsCaOption));
        if (line.tlsAuthorities.isEmpty()) {
            line.exitCode = UsageError;
            line.error =
                program + QStringLiteral(": --tls-ca: no certificate in PEM in '%1'\n").arg(parser.value(tlsCaOption));
            return line;
        }
    }
    if (parser.isSet(siteOption)) {
        line.site = parseSiteAddress(parser.value(siteOption));
        if (!line.site) {
            line.exitCode = UsageError;
            line.error = program + QStringLiteral(": --site wants an http:// or https:// address with a host\n");
            return line;
        }
    }
    // Both port options share one check; port points into line, so a valid value lands directly in
    // presencePort or gamePort. An option not given leaves its field empty, so the environment or
    // default applies.
    for (const auto& [option, port] :
         {std::pair{&presenceOption, &line.presencePort}, std::pair{&gameOption, &line.gamePort}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const uint value = parser.value(*option).toUInt(&ok);
        // Examples: "--game-port abc" fails toUInt, "--game-port 0" is zero, "--game-port 70000"
        // is over 65535; all three end here, and 8080 passes and is narrowed to quint16 without
        // loss.
        if (!ok || value == 0 || value > 65535) {
            line.exitCode = UsageError;
            // names().front() is the long name the option was declared with, such as
            // "presence-port".
            line.error = program + QStringLiteral(": --%1 wants a port from 1 to 65535\n").arg(option->names().front());
            return line;
        }
        *port = static_cast<quint16>(value);
    }
    // Reached only when every given option passed; options not given keep their defaults.
    line.run = true;
    return line;
}

} // namespace marlix
