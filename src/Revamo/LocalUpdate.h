#pragma once

#include <QString>

// One local update: waits for the program to end, verifies the package recorded in
// config/upgrade_package.json, unpacks it through a staging folder over the program folder,
// clears the record (also when the package cannot be installed) and starts the program again.
class LocalUpdate
{
public:
    enum Result
    {
        Installed = 0,
        NoRecord = 1,
        Refused = 2, // missing, unverified or damaged package; nothing of it was installed
        Failed = 3   // staged, but not every file could be replaced
    };

    explicit LocalUpdate(const QString &programPath);

    // Longest wait for the program to end.
    void setWaitMs(int ms) { m_waitMs = ms; }

    Result run();

    // The data folder the program uses when it lives in programDir.
    static QString dataFolder(const QString &programDir);

private:
    void waitForProgramEnd() const;
    Result install(const QString &recordPath);
    bool moveStagedFiles(const QString &staging, const QString &relative) const;
    void startProgram() const;

    QString m_programPath;
    QString m_programDir;
    int m_waitMs = 60000;
};
