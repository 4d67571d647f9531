#include "slots/slotstrip.h"

#include "platform/picturebox.h"
#include "platform/platform.h"

#include <QMenu>
#include <QScrollBar>

SlotStrip::SlotStrip(QWidget& frame1, SettingsStore& store, Platform& platform, QImage image2, QImage image3)
    : QObject(&frame1)
    , Image2(std::move(image2))
    , Image3(std::move(image3))
    , m_store(store)
    , m_platform(platform)
{
    const double tpp = platform.twipsPerPixelX();
    for (int k = 0; k < 5; ++k) {
        m_backings[k] = new PictureBox(&frame1, tpp);
        m_buttons[k] = new PictureBox(&frame1, tpp);
    }
    Picture1 = m_buttons[0];
    Picture2 = m_backings[0];
    PICTURE3 = m_buttons[1];
    Picture4 = m_backings[1];
    Picture5 = m_buttons[2];
    Picture6 = m_backings[2];
    Picture7 = m_buttons[3];
    Picture8 = m_backings[3];
    Picture9 = m_buttons[4];
    Picture10 = m_backings[4];
    HScroll1 = new QScrollBar(Qt::Horizontal, &frame1);
    HScroll1->setRange(0, 30);
    Picture12 = new PictureBox(&frame1, tpp);
    Picture14 = new PictureBox(&frame1, tpp);
    Picture15 = new PictureBox(&frame1, tpp);
    Picture16 = new PictureBox(&frame1, tpp);
    menu_EDIT = new QMenu(QStringLiteral("編集"), &frame1);
    menu_EDITER = menu_EDIT->addAction(QStringLiteral("編集(&E)"));
    menu_change = menu_EDIT->addAction(QStringLiteral("アイコンの変更(&C)"));
    menu_iconback = menu_EDIT->addAction(QStringLiteral("元のアイコンに戻す(&R)"));
    menu_ERASE = menu_EDIT->addAction(QStringLiteral("削除(&D)"));
    menu_fname = menu_EDIT->addAction(QStringLiteral("ファイル名"));
}

PictureBox* SlotStrip::buttonPicture(int k) const { return k >= 1 && k <= 5 ? m_buttons[k - 1] : nullptr; }
PictureBox* SlotStrip::backingPicture(int k) const { return k >= 1 && k <= 5 ? m_backings[k - 1] : nullptr; }
int SlotStrip::slotAt(int k) const { return HScroll1->value() + k; }
