// Test entry point: a QApplication (offscreen unless a platform is chosen) around GoogleTest.
#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A private runtime folder when the session has none, as the programs make one; one per
    // test process, so tests running side by side never meet each other's sockets or windows
    // (a window found by its title must be the one this test started).
    QString privateRuntime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        privateRuntime = QDir::tempPath() + QStringLiteral("/runtime-tests-") +
                         qEnvironmentVariable("USER", QStringLiteral("user")) + QLatin1Char('-') +
                         QString::number(qHash(QStringLiteral(SUITE_DIR)), 16) + QLatin1Char('-') +
                         QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(privateRuntime);
        QFile::setPermissions(privateRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", privateRuntime.toLocal8Bit());
    }
    // The programs the tests start keep their log files beside the build, not in the home.
    qputenv("XDG_STATE_HOME", QStringLiteral(SUITE_DIR "/../test-state").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!privateRuntime.isEmpty())
        QDir(privateRuntime).removeRecursively();
    return result;
}
