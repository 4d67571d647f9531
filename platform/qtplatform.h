#pragma once

#include "platform/files/lookworkers.h"
#include "platform/files/qtfilelooks.h"
#include "platform/platform.h"

#include <QObject>
#include <memory>

class QScreen;
class QSystemTrayIcon;

// The platform on Qt 6, as the program uses it (X11 first, through xcb).
class QtPlatform final : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    void messageBox(const QString& text) override;
    void beep() override;
    void popupMenu(QMenu& menu) override;
    void popupMenuAt(QMenu& menu, QWidget& control) override;
    std::optional<QString> pickOpenFile(const QString& filter, const QString& startPath) override;
    void look(Look look) override;
    void looks(std::vector<Look> looks) override;
    void firstFrameShown() override;
    // The file calls the looks make, here on the calling thread: for tests and
    // benchmarks, on the user-interface thread.
    QtFileLooks& files();
    QString beginStartup(const QString& path, const FileFacts& facts) override;
    void endStartup(const QString& id) override;
    void trayAdd(const QString& tip, const QIcon& icon, std::function<QMenu*()> menu) override;
    void trayModify(const QString& tip, const QIcon& icon) override;
    void trayRemove() override;
    bool trayAvailable() override;
    void setTrayCallback(TrayCallback callback) override;
    void setTrayShownCallback(std::function<void(bool)> callback) override;
    void setTopmost(QWidget& window, bool on) override;
    void setSkipTaskbar(QWidget& window, bool on) override;
    void restoreWindow(QWidget& window) override;
    void activateWindow(QWidget& window) override;
    void showModal(QWidget& window) override;
    void endProgram() override;
    bool framePlaced(const QWidget& window) override;
    QList<QRect> screens() override;
    QList<QRect> availableAreas() override;
    bool placesKnown(const QWidget& window) override;
    void setPlaceCheckCallback(std::function<void()> callback) override;
    void setThemeChangeCallback(std::function<void()> callback) override;
    double twipsPerPixelX() override;
    QSize screenSizeTwips() override;
    QString timeOfDay() override;

    // The bar's window, before its first show: where the program chose the
    // Wayland layer shell, it becomes a layer surface.
    void holdBar(QWidget& bar);

    // The notification-area icon as Qt holds it, for tests to look at; null
    // until it is made, after the first frame of the program's first window.
    const QSystemTrayIcon* trayIcon() const;

private:
    struct Tray;
    // Notes on each window when the window manager has first placed it.
    std::unique_ptr<QObject> watchPlaces();
    // Hands the toolkit's icon theme settings to the looks: at the first look,
    // and again when the toolkit says the theme changed.
    void learnThemePlaces();
    IconThemePlaces themePlacesNow();
    // The theme's places to the looks, and the folders of its names to the workers' lanes.
    void handThemePlaces();
    void themeChanged();
    void watchScreen(QScreen* screen, QObject* context);
    void placeCheckSoon();
    static LookWorkers::Limits workerLimits();
    LookWorkers::Job jobOf(Look look);
    std::shared_ptr<QtFileLooks> m_files = std::make_shared<QtFileLooks>();
    bool m_themePlacesKnown = false;
    std::unique_ptr<QObject> m_themeWatcher;
    std::function<void()> m_themeChange;
    // The threads for the looks, a lane for each mount: a mount that never
    // answers keeps the few it has taken, and the others go on.
    std::unique_ptr<LookWorkers> m_workers = std::make_unique<LookWorkers>(workerLimits());
    std::unique_ptr<Tray> m_tray;
    std::function<void()> m_placeCheck;
    std::unique_ptr<QObject> m_placeWatcher;
    // The bar as a Wayland layer surface, where the program chose that; else null.
    std::unique_ptr<QObject> m_layerBar;
    const QWidget* m_bar = nullptr;
};
