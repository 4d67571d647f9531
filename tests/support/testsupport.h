#pragma once

#include "tests/support/fakeplatform.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <sys/types.h>

class Form1;
class Platform;
class SettingsStore;
class SlotStrip;

// What the tests of the windows share: the program's start-up font choice,
// controls found by name, and the fixtures below.
namespace testsupport {

// The font substitution the program makes at start-up.
void substituteStartupFonts();

// The control of that type and object name inside window; the test stops when
// there is none, so a renamed control fails loudly rather than as a null.
template <class T> T* control(const QObject& window, const QString& name)
{
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("no %s named %s in %s", T::staticMetaObject.className(), qPrintable(name),
               qPrintable(window.objectName()));
    return found;
}

template <class T> T* control(const QObject& window, const char* name)
{
    return control<T>(window, QString::fromLatin1(name));
}

// The slot strip inside the bar's Frame1.
SlotStrip& slotStrip(const Form1& bar);

// The program's open top-level windows of class T, such as the dialogs a bar has opened.
template <class T> QList<T*> openWindows()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(w))
            found << window;
    return found;
}

// The one open window of class T; null when there is none, or more than one.
template <class T> T* openWindow()
{
    const QList<T*> found = openWindows<T>();
    return found.size() == 1 ? found.front() : nullptr;
}

// Writes bytes to the file at path, replacing what it held; with mode, then
// sets its permission bits.
bool writeFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode = std::nullopt);

// A slot strip in a bare frame of the given size (an invalid size leaves Qt's),
// as the bar's Frame1 holds it; frame owns the strip.
SlotStrip* makeStrip(std::unique_ptr<QWidget>& frame, SettingsStore& store, Platform& platform, QSize size,
                     QImage image2, QImage image3);

// A fake platform and a store of its own in a temporary folder; a busy wait
// of 0 or less is the store's own.
struct StoreFixture {
    explicit StoreFixture(double tpp = 15, int busyTimeoutMs = 0);
    ~StoreFixture();
    StoreFixture(const StoreFixture&) = delete;
    StoreFixture& operator=(const StoreFixture&) = delete;

    QString storePath() const;
    // Keys under the program's name, as the bar writes most of them.
    bool set(const QString& key, const QString& value);
    QString get(const QString& key);

    QTemporaryDir dir;
    FakePlatform platform;
    std::unique_ptr<SettingsStore> store;
};

// The slot strip with the fake platform and the store: fill the store first
// where the strip should find it filled, then make the strip.
struct StripFixture : StoreFixture {
    using StoreFixture::StoreFixture;

    SlotStrip& makeStrip(QSize frameSize, QImage image2, QImage image3);
    template <class T, class Name> T* control(const Name& name) const { return testsupport::control<T>(*frame, name); }

    std::unique_ptr<QWidget> frame;
    SlotStrip* strip = nullptr;
};

// The bar with the fake platform and the store.
struct BarFixture : StoreFixture {
    using StoreFixture::StoreFixture;
    ~BarFixture();

    // Makes the bar; load() also runs its start-up.
    Form1& make();
    Form1& load();
    // How often the platform was called exactly so; whether any call began so.
    int count(const QString& call) const { return int(platform.calls.count(call)); }
    bool called(const QString& prefix) const
    {
        return std::any_of(platform.calls.begin(), platform.calls.end(),
                           [&](const QString& c) { return c.startsWith(prefix); });
    }

    std::unique_ptr<Form1> form;
};

} // namespace testsupport
