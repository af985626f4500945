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

} // namespace KelvarinTest

// The test object and the application object go before main returns; so does Qt's network
// bearer thread, which may outlive the application object.
#define KELVARIN_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        KelvarinTest::isolateUserFolders();                                                                  \
        int result = 0;                                                                                      \
        {                                                                                                    \
            QApplication app(argc, argv);                                                                    \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        NetworkShutdown::awaitBearerThread();                                                                \
        return result;                                                                                       \
    }
