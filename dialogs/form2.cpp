#include "dialogs/form2.h"

#include "dialogs/keepopen.h"
#include "dialogs/ownwindow.h"
#include "platform/platform.h"
#include "settings/conversions.h"
#include "settings/settingsstore.h"
#include "slots/paging.h"
#include "slots/slotstrip.h"
#include "widgets/named.h"
#include "widgets/placing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

Form2::Form2(SettingsStore& store, Platform& platform, SlotStrip& strip, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_store(store)
    , m_platform(platform)
    , m_strip(strip)
    , m_twipsPerPixel(platform.twipsPerPixelX())
{
    const double tpp = m_twipsPerPixel;
    setUpOwnWindow(*this, platform, "Form2", QStringLiteral("ｱｲｺﾝ数変更"), 3405, 1065);
    createControls(tpp);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);

    keepOpenOnEscape(*this);
    m_platform.setSkipTaskbar(*this, true);
}

void Form2::createControls(double tpp)
{
    // Created in tab order: the text box has the focus when the dialog opens.
    Text1 = named(new QLineEdit(this), "Text1");
    Text1->setMaxLength(std::numeric_limits<int>::max());
    placing::place(*Text1, 240, 360, 3015, 270, tpp);

    Command1 = named(new QPushButton(QStringLiteral("OK"), this), "Command1");
    Command1->setDefault(true);
    placing::place(*Command1, 1800, 720, 735, 255, tpp);

    Command2 = named(new QPushButton(QStringLiteral("Cancel"), this), "Command2");
    placing::place(*Command2, 2640, 720, 735, 255, tpp);

    Label1 = named(new QLabel(QStringLiteral("いくつ使いますか？"), this), "Label1");
    placing::place(*Label1, 120, 120, 1575, 255, tpp);
    placing::fitWidth(*Label1);

    Label2 = named(new QLabel(QStringLiteral("５～３２７６７個まで"), this), "Label2");
    placing::place(*Label2, 120, 720, 1695, 255, tpp);
    placing::fitWidth(*Label2);

    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    Text1->setFocus();
}

void Form2::Form_Load()
{
    // Placed before it is shown, so that it never flashes in the corner first.
    placing::setLeft(*this, m_settings.countDialogLeft(), m_twipsPerPixel);
    placing::setTop(*this, m_settings.countDialogTop(), m_twipsPerPixel);
    m_platform.setTopmost(*this, true);
    activateWindow();
    Text1->setFocus();
}

void Form2::Command1_Click()
{
    const double v = LeadingNumber(Text1->text());
    if (!CountAccepted(v)) {
        m_platform.beep();
        m_platform.messageBox(QStringLiteral("有効数値外です"));
        Text1->clear();
        // Back to the text box for the next try, whichever window the box
        // left the focus with.
        activateWindow();
        Text1->setFocus();
        return;
    }
    m_strip.setScrollMaximum(RoundToShort(v - kDisplayPositions));
    SettingsStore::SaveGroup accepted(m_store);
    m_settings.storeSlotCount(v - kDisplayPositions);
    storePlace();
    close();
}

void Form2::Command2_Click()
{
    storePlace();
    close();
}

float Form2::Left() const { return placing::left(*this, m_twipsPerPixel); }
float Form2::Top() const { return placing::top(*this, m_twipsPerPixel); }

// Where the platform cannot tell where the dialog is (a Wayland compositor
// places it), the place it was given is kept rather than one it never had.
void Form2::storePlace()
{
    if (m_platform.placesKnown(*this))
        m_settings.saveCountDialogPlace(Left(), Top());
}
