#pragma once

#include "XServer.h"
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

// Points DISPLAY at the server for this process and the programs it starts; false, with a line
// on stderr, when the server did not start. Call before the application object exists.
bool useDisplay(const XServer &server);

} // namespace KelvarinTest

// The test object, then the saves left running and the application object go before main
// returns; so does Qt's network bearer thread, which may outlive the application object.
#define KELVARIN_TEST_RUN(TestObject)                                                                        \
    KelvarinTest::isolateUserFolders();                                                                      \
    int result = 0;                                                                                          \
    {                                                                                                        \
        QApplication app(argc, argv);                                                                        \
        {                                                                                                    \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        KelvarinTest::finishPendingSaves();                                                                  \
    }                                                                                                        \
    NetworkShutdown::awaitBearerThread();                                                                    \
    return result;

#define KELVARIN_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        KELVARIN_TEST_RUN(TestObject)                                                                        \
    }

// The same on an X server of the test's own (one 1920 x 1080 Xvfb screen), for a test that needs
// no focus or pointer of the shared display: it runs beside the tests that share it.
#define KELVARIN_TEST_MAIN_OWN_DISPLAY(TestObject)                                                           \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        KelvarinTest::XServer server(QStringLiteral("Xvfb"),                                                 \
                                     {QStringLiteral("-screen"), QStringLiteral("0"),                        \
                                      QStringLiteral("1920x1080x24")});                                      \
        if (!KelvarinTest::useDisplay(server))                                                               \
            return 1;                                                                                        \
        KELVARIN_TEST_RUN(TestObject)                                                                        \
    }
