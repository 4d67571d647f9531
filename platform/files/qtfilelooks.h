#pragma once

#include "platform/files/icontheme.h"
#include "platform/files/keptpictures.h"
#include "platform/platform.h"

#include <atomic>
#include <functional>
#include <mutex>

// The looks at files on Qt, GIO and the system's calls, safe on any thread; the
// pictures it made are kept while their files stay the same.
// It is shared with the workers, so one may go on using it while the program ends.
class QtFileLooks final : public FileLooks {
public:
    QImage firstIcon(const QString& path, int sizePx) override;
    FileFacts fileFacts(const QString& path) override;
    QImage themeIcon(const QString& nameOrPath, int sizePx) override;
    bool startDetached(const QString& path, const FileFacts* facts = nullptr) override;
    bool startDesktopEntry(const QString& path, const FileFacts* facts = nullptr,
                           const QString& startupId = {}) override;
    bool oneMount(const QString& a, const QString& b) override;

    // On the worker once a look's answer has gone: what the looks asked to
    // have ready for later (GIO's launches, once a desktop entry was seen).
    void afterLook();

    // How the workers tell lanes apart (LookWorkers::laneCheck); set before any look.
    void setMountCheck(std::function<bool(const QString&, const QString&)> check);
    // Every folder a name of the icon theme may be looked for in, with these places.
    static QStringList nameFolders(const IconThemePlaces& places);

    // Where theme icons are looked for; the toolkit keeps these for the
    // user-interface thread alone, which hands them on before any look runs and
    // again whenever the theme changes, while looks may be running. The
    // themes' folders are then looked at again at the next look.
    void setThemePlaces(IconThemePlaces places);

private:
    IconThemePlaces themePlaces();

    std::function<bool(const QString&, const QString&)> m_mountCheck;
    std::atomic<bool> m_launchesWanted{false};
    std::mutex m_placesMutex;
    IconThemePlaces m_places;
    IconThemeIndex m_themes;
    KeptPictures m_kept;
};
