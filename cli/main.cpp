/*
 * Reads kelo-cli's command line with QCommandLineParser into an Invocation and checks how the
 * command and options combine before any port is touched. If the checks pass, it passes the
 * Invocation to runCommand, and that function's result becomes the process exit code. Each usage
 * problem goes through usageError, so it prints one line on stderr and exits with 2. Help is
 * printed by hand because parse() is used rather than process().
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "cli/commands.h"

namespace {

// The names accepted as the first positional argument. Any other word is rejected before the
// options are looked at.
constexpr const char* kCommands[] = {"info",     "read",        "write",  "events",
                                     "set-date", "set-service", "report", "backup"};

// Prints the message in the local 8-bit encoding, with a hint to try --help. Returns 2, the usage
// status the help text lists.
int usageError(const QString& message) {
    std::fprintf(stderr, "kelo-cli: %s\nTry 'kelo-cli --help'.\n",
                 message.toLocal8Bit().constData());
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The profile that maps port numbers is the window's.
    QCoreApplication::setOrganizationName(QStringLiteral("Ostravel"));
    QCoreApplication::setApplicationName(QStringLiteral("KeloConfiguration"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Talks to a KELO machine over its serial line.\n\nCommands:\n"
        "  info                  version, status, clock, service date, event pointer, name\n"
        "  read [--out FILE]     the settings record as JSON\n"
        "  write FILE            merge FILE (- for stdin) into the machine's record, write it,\n"
        "                        read it back and compare\n"
        "  events [--all] [--format csv|json|log] [--out FILE]\n"
        "                        the latest records, or the whole log with --all\n"
        "  set-date              set the machine's clock to the PC's\n"
        "  set-service           restart the service interval\n"
        "  report [--out FILE]   the settings report\n"
        "  backup --out DIR --port P [--port P ...]\n"
        "                        settings, report and event log of every machine, in parallel\n\n"
        "Exit status: 0 done, 1 port or link failure, 2 usage or bad input, 3 the machine holds\n"
        "other values than were written."));
    // With parse() instead of process(), --help is not acted on by the parser itself; the isSet
    // check below prints the help and exits with 0.
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("A device path, or a port number 1 to 9 as the "
                                                 "window maps it."),
                                  QStringLiteral("P"));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Write the serial traffic to FILE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Write the result to FILE (backup: into DIR)."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("events: the whole log."));
    // Because of the "csv" default, value() gives csv even when --format is absent. That is why
    // the events-only check tests isSet, not the value.
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("events: csv (default), json or log."),
                                    QStringLiteral("F"), QStringLiteral("csv"));
    const QCommandLineOption fast(
        QStringLiteral("fast"),
        QStringLiteral("events --all, backup: read each reply as soon as it is in (for machines "
                       "known to keep up)."));
    const QCommandLineOption guard(QStringLiteral("guard-ms"),
                                   QStringLiteral("With --fast: pause after a reply (default 20)."),
                                   QStringLiteral("MS"), QStringLiteral("20"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress display."));
    parser.addOptions({port, trace, out, all, format, fast, guard, quiet});
    // parse() hands back unknown options and missing option values as error text. This keeps them
    // on the same stderr message and exit code 2 instead of the parser's own exit.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    kelo::cli::Invocation inv;
    inv.command = args.first();
    bool known = false;
    // Linear scan over the eight names; known stays true once any one matches.
    for (const char* c : kCommands)
        known = known || inv.command == QLatin1String(c);
    if (!known)
        return usageError(QStringLiteral("unknown command '%1'").arg(inv.command));
    // values() keeps every --port in the order given, which backup needs. Other commands are held
    // to at most one further down.
    inv.ports = parser.values(port);
    inv.tracePath = parser.value(trace);
    inv.out = parser.value(out);
    inv.all = parser.isSet(all);
    inv.format = parser.value(format);
    inv.fast = parser.isSet(fast);
    inv.quiet = parser.isSet(quiet);
    bool guardOk = false;
    // A non-numeric value such as "abc" leaves guardOk false and is rejected at the range check.
    // The default "20" always parses.
    inv.guardMs = parser.value(guard).toInt(&guardOk);

    const bool isWrite = inv.command == QLatin1String("write");
    const bool isEvents = inv.command == QLatin1String("events");
    const bool isBackup = inv.command == QLatin1String("backup");
    // write takes its FILE as the second positional argument; "write -" gives args {"write", "-"}
    // and input "-". Every other command must stand alone.
    if (isWrite) {
        if (args.size() != 2)
            return usageError(QStringLiteral("write needs exactly one FILE (- for stdin)"));
        inv.input = args.at(1);
    } else if (args.size() != 1) {
        return usageError(QStringLiteral("unexpected argument '%1'").arg(args.at(1)));
    }
    // Inclusive range: 0 and 1000 pass, -1 and 1001 do not.
    if (!guardOk || inv.guardMs < 0 || inv.guardMs > 1000)
        return usageError(QStringLiteral("--guard-ms takes 0 to 1000"));
    if (isBackup && (inv.out.isEmpty() || inv.ports.isEmpty()))
        return usageError(QStringLiteral("backup needs --out DIR and at least one --port"));
    if (!isBackup && inv.ports.size() > 1)
        return usageError(QStringLiteral("only backup takes more than one --port"));
    // isSet(guard) rather than comparing with 20, so an explicit "--guard-ms 20" on another
    // command is still refused. --fast and --guard-ms are allowed only with backup, or with events
    // when --all is also set.
    if ((inv.fast || parser.isSet(guard)) && !isBackup && !(isEvents && inv.all))
        return usageError(QStringLiteral("--fast and --guard-ms are for events --all and backup"));
    if ((inv.all || parser.isSet(format)) && !isEvents)
        return usageError(QStringLiteral("--all and --format are for events"));
    // Only events reaches this check with --format set, since the check above refuses it
    // elsewhere. The default csv passes.
    if (isEvents && inv.format != QLatin1String("csv") && inv.format != QLatin1String("json") &&
        inv.format != QLatin1String("log"))
        return usageError(QStringLiteral("--format takes csv, json or log"));
    return kelo::cli::runCommand(inv);
}
