#pragma once

#include <QString>
#include <QStringList>

// Set by the option "-h": the program starts hidden, with tips suppressed, and probes a
// running instance with "echo" instead of "activate".
extern bool hiddenStart;

// The options of the program's command line. Option names compare ignoring case; an
// option's value is the argument after it.
struct CommandLine
{
    bool hidden = false;
    QString vid;
    QString pid;
    QString model;
    QString usagePage;
    QString mode;
    QString tenantName;
    // Options given as the last argument, so without their value.
    QStringList missingValues;

    // Reads the argument list, which starts with the program path.
    static CommandLine parse(const QStringList &arguments);
    // Parses the arguments, reports options without value and sets hiddenStart.
    static CommandLine read(const QStringList &arguments);

    // -vid, -pid and -model are all given: the program only pulls that device's cloud resources.
    bool isPackageMode() const;
    // The mode holds "noui" (ignoring case): the pull runs without any window.
    bool isWindowless() const;
};
