// Form1's menu items that open the dialogs.
#include "app/form1.h"

#include "dialogs/form2.h"
#include "dialogs/form3.h"
#include "dialogs/form4.h"
#include "platform/picturebox.h"
#include "platform/platform.h"
#include "slots/slotstrip.h"

#include <QMenu>
#include <QScrollBar>

namespace {

// A menu as it opens, without opening it.
QPixmap menuPicture(QMenu& menu)
{
    menu.ensurePolished();
    menu.adjustSize();
    return menu.grab();
}

// The help pages show the bar as it is, so they never go out of date.
HelpPictures barPictures(Form1& form1)
{
    SlotStrip& strip = *form1.strip;
    HelpPictures pictures;
    pictures.bar = form1.grab();
    pictures.scrollBar = strip.HScroll1->grab();
    const QRect jumps = strip.Picture12->geometry() | strip.Picture14->geometry() | strip.Picture15->geometry() |
                        strip.Picture16->geometry();
    pictures.jumpButtons = form1.Frame1->grab(jumps);
    pictures.logo = QPixmap::fromImage(form1.Picture11->picture());
    pictures.down = QPixmap::fromImage(form1.Picture17->picture());
    // The page explains the empty slot's "<>"; the last press's path is put back after.
    const QString fileName = strip.menu_fname->text();
    strip.menu_fname->setText(QStringLiteral("<>"));
    pictures.slotMenu = menuPicture(*strip.menu_EDIT);
    strip.menu_fname->setText(fileName);
    pictures.mainMenu = menuPicture(*form1.menu_file);
    pictures.stockFile = QPixmap::fromImage(strip.Image2);
    pictures.stockExecutable = QPixmap::fromImage(strip.Image3);
    return pictures;
}

// An open dialog is only brought to the front, where and as it is.
void bringToFront(QWidget& window)
{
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
    auto* dialog = new Form2(m_store, m_platform, *strip->HScroll1);
    form2 = dialog;
    dialog->Form_Load();
}

void Form1::menu_help1_Click()
{
    if (form4) {
        bringToFront(*form4);
        return;
    }
    form4 = new Form4(m_platform, Image1, barPictures(*this));
    form4->show();
}

void Form1::menu_help_Click() { menu_help1_Click(); }

void Form1::menu_Ver_Click()
{
    // Destroyed when closed; the modal show returns only then.
    auto* dialog = new Form3(m_platform, Image1);
    m_platform.showModal(*dialog);
}
