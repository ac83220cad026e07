// Widget tests run under GoogleTest with one QApplication for the whole binary.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The settings store (the theme mode) lives in a folder of this run, so
    // that no test reads or writes the user's own settings.
    QTemporaryDir config_home;
    if (!config_home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config_home.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
