#include "app/main_window.h"
#include "ui/resource_paths.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#ifdef Q_OS_MACOS
#include <filesystem>
#endif

int main(int argc, char** argv)
{
#ifdef Q_OS_MACOS
    // A packaged program carries its own platform plugins; Qt has to know
    // where before it starts.
    if (argc > 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH")) {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::weakly_canonical(argv[0], ec);
        const std::filesystem::path dir = exe.parent_path();
        for (const std::filesystem::path& candidate :
             {dir / "platforms", dir / "Resources" / "platforms", dir / ".." / "Resources" / "platforms",
              dir / ".." / "PlugIns" / "platforms"}) {
            if (std::filesystem::is_directory(candidate, ec)) {
                qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", QByteArray::fromStdString(candidate.string()));
                break;
            }
        }
    }
#endif
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // On X11 and Wayland Qt appends an explicitly set display name to every
    // window title ("Quorvane v2.1.0 — Quorvane"); there the display name
    // stays the application name by default.
    QApplication::setApplicationDisplayName(quorvane::MainWindow::APP_NAME);
#endif
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    // The platform's palette, before anything replaces it: "system" is read
    // from it where Qt reports no colour scheme.
    quorvane::capture_system_palette(&app);

    // Qt's own texts (the buttons of message boxes, the file dialogs) in
    // Chinese like the rest of the interface; without the catalogue they
    // stay English.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);

    const QString icon_path = QDir(quorvane::find_resource_dir()).filePath(QStringLiteral("app-icon.png"));
    if (QFileInfo(icon_path).isFile())
        QApplication::setWindowIcon(QIcon(icon_path));

    // The application sheet is always the light one; the window lays the
    // dark override over it when it is built in the saved dark theme.
    const QString saved_theme = quorvane::get_saved_theme();
    quorvane::apply_application_theme(&app, QStringLiteral("light"),
                                      quorvane::get_stylesheet(quorvane::find_resource_dir(), QStringLiteral("light")));
    app.setProperty("theme", saved_theme);

    quorvane::MainWindow window;
    // Without a window manager (a bare X server, some kiosk setups) a
    // request to maximise is ignored; starting at the screen's available
    // size gives the same result there.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}
