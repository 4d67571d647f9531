/*
 * Builds what the window tests run on: a settings store in a temporary folder, and a slot strip or
 * a whole bar on top of it. The store and the fake platform live in the base fixture, and the
 * derived fixtures pass both by reference to the window they create. Settings a window should find
 * at its creation therefore have to be saved first.
 */
#include "tests/support/testsupport.h"

#include "app/qtstartup.h"
#include "bar/form1.h"
#include "settings/keys.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"

#include <QFile>

#include <sys/stat.h>

namespace testsupport {

void substituteStartupFonts() { substituteFonts(); }

bool writeFile(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode)
{
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !mode || ::chmod(QFile::encodeName(path).constData(), *mode) == 0;
}

SlotStrip& slotStrip(const Form1& bar) { return *control<SlotStrip>(bar, "SlotStrip"); }

SlotStrip* makeStrip(std::unique_ptr<QWidget>& frame, SettingsStore& store, Platform& platform, QSize size,
                     QImage image2, QImage image3)
{
    frame = std::make_unique<QWidget>();
    if (size.isValid())
        frame->resize(size);
    return new SlotStrip(*frame, store, platform, std::move(image2), std::move(image3));
}

StoreFixture::StoreFixture(double tpp, int busyTimeoutMs)
{
    if (!dir.isValid())
        qFatal("no temporary folder");
    platform.tpp = tpp;
    // The platform is set up before the store is made with it.
    store = std::make_unique<SettingsStore>(platform, storePath(),
                                            busyTimeoutMs > 0 ? busyTimeoutMs : SettingsStore::kDefaultBusyTimeoutMs);
}

StoreFixture::~StoreFixture() = default;

QString StoreFixture::storePath() const { return dir.filePath(QStringLiteral("settings.sqlite3")); }

bool StoreFixture::set(const QString& key, const QString& value)
{
    return store->StoreSetting(kAppName, kSection, key, value);
}

QString StoreFixture::get(const QString& key) { return store->FetchSetting(kAppName, kSection, key); }

SlotStrip& StripFixture::makeStrip(QSize frameSize, QImage image2, QImage image3)
{
    strip = testsupport::makeStrip(frame, *store, platform, frameSize, std::move(image2), std::move(image3));
    return *strip;
}

// Defined here, where Form1 is a complete type, as the unique_ptr needs. The form goes before the
// store and platform it refers to, since a derived class's members are destroyed before its base.
BarFixture::~BarFixture() = default;

Form1& BarFixture::make()
{
    form = std::make_unique<Form1>(*store, platform);
    return *form;
}

Form1& BarFixture::load()
{
    make();
    form->Form_Load();
    return *form;
}

} // namespace testsupport
