#pragma once

#include <QString>
#include <QStringList>

namespace kelo::cli {

// A parsed command line of kelo-cli.
struct Invocation {
    QString command;
    QStringList ports;  // --port values as given; empty: the profile's port number
    QString tracePath;
    QString out;     // --out
    QString input;   // write FILE ("-" for stdin)
    QString format;  // events: csv, json or log
    bool all = false;
    bool fast = false;
    int guardMs = 20;
    bool quiet = false;
};

// Runs the command; returns the exit code. Results go to stdout (or --out), messages and
// progress to stderr.
int runCommand(const Invocation& invocation);

}  // namespace kelo::cli
