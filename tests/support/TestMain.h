#pragma once

#include "systems/NetworkShutdown.h"

#include <QApplication>
#include <QString>
#include <QtTest>

namespace KelvarinTest {

// Points HOME and the XDG folders, the runtime folder included, at a fresh temporary folder,
// so a test never reads or writes the user's own data nor meets another test's. Call before
// the application object exists.
void isolateUserFolders();

// The isolated home folder of this test run.
QString homeDir();

// The source tree (for fixtures), from the test environment.
QString sourceDir();

// How many threads of this process carry the name (as the system shows it, at most 15
// characters). A thread leaves the count only when it has ended completely, after Qt's
// QThread::wait() has returned.
int threadsNamed(const QString &name);

// Saves (PendingSaves) the test left running, some started as its objects went, end before the
// application object goes: the fakes on this thread answer meanwhile, those left at the quit's
// limit are cancelled, and their threads are deleted.
void finishPendingSaves();

} // namespace KelvarinTest

// The test object, then the saves left running and the application object go before main
// returns; so does Qt's network bearer thread, which may outlive the application object.
#define KELVARIN_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        KelvarinTest::isolateUserFolders();                                                                  \
        int result = 0;                                                                                      \
        {                                                                                                    \
            QApplication app(argc, argv);                                                                    \
            {                                                                                                \
                TestObject tc;                                                                               \
                QTEST_SET_MAIN_SOURCE_PATH                                                                   \
                result = QTest::qExec(&tc, argc, argv);                                                      \
            }                                                                                                \
            KelvarinTest::finishPendingSaves();                                                              \
        }                                                                                                    \
        NetworkShutdown::awaitBearerThread();                                                                \
        return result;                                                                                       \
    }
