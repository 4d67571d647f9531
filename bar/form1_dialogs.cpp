// Form1's menu items that open the dialogs.
#include "bar/form1.h"

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "platform/platform.h"
#include "slots/slotstrip.h"
#include "widgets/menupicture.h"
#include "widgets/picturebox.h"

#include <QMenu>

// The help pages show the bar as it is, so they never go out of date.
HelpPictures Form1::helpPictures()
{
    HelpPictures pictures;
    showControls(); // a bar never shown (in a test) still pictures its controls
    pictures.bar = grab();
    pictures.scrollBar = strip->scrollBarPicture();
    pictures.jumpButtons = strip->jumpButtonsPicture();
    pictures.logo = QPixmap::fromImage(Picture11->picture());
    pictures.down = QPixmap::fromImage(Picture17->picture());
    // The page explains the empty slot's "<>".
    pictures.slotMenu = strip->emptySlotMenuPicture();
    pictures.mainMenu = menuPicture(fileMenu());
    pictures.stockFile = QPixmap::fromImage(strip->stockFilePicture());
    pictures.stockExecutable = QPixmap::fromImage(strip->stockExecutablePicture());
    return pictures;
}

namespace {

// An open dialog is only brought to the front, where it is and on the page it
// shows; a window manager may have minimised it (some offer that on any window),
// and then it comes back first.
void bringToFront(QWidget& window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

void Form1::menu_SWITCH_Click()
{
    if (form2) {
        bringToFront(*form2);
        return;
    }
    // Every window the bar opens belongs to it, so that the window manager keeps
    // it above the bar, a bar kept on top included, and out of the taskbar.
    auto* dialog = new Form2(m_store, m_platform, *strip, this);
    form2 = dialog;
    dialog->Form_Load();
}

void Form1::menu_help1_Click()
{
    if (form4) {
        bringToFront(*form4);
        return;
    }
    form4 = new Form4(m_platform, Image1, helpPictures(), this);
    form4->show();
}

void Form1::menu_help_Click() { menu_help1_Click(); }

void Form1::menu_Ver_Click()
{
    // Destroyed when closed; the modal show returns only then.
    auto* dialog = new Form3(m_platform, Image1, this);
    m_platform.showModal(*dialog);
}
