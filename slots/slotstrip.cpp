#include "slots/slotstrip.h"

#include "platform/platform.h"
#include "resources/pictures.h"
#include "slots/slotnames.h"
#include "widgets/lazymenu.h"
#include "widgets/menupicture.h"
#include "widgets/named.h"
#include "widgets/picturebox.h"
#include "widgets/placing.h"
#include "widgets/screenreadernames.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace {

// Places and sizes in twips, relative to Frame1.
struct Place {
    double left, top, width, height;
};

struct Position {
    const char* button;
    const char* backing;
    Place buttonPlace;
    Place backingPlace;
};

// Positions follow each other at 570 twips; the last two backing pictures are
// 515 wide, not 535: only as wide as their buttons.
constexpr Position kPositions[kDisplayPositions] = {
    {"Picture1", "Picture2", {270, 135, 515, 515}, {270, 135, 535, 535}},
    {"PICTURE3", "Picture4", {840, 135, 515, 515}, {840, 135, 535, 535}},
    {"Picture5", "Picture6", {1410, 135, 515, 515}, {1410, 135, 535, 535}},
    {"Picture7", "Picture8", {1980, 135, 515, 515}, {1980, 135, 515, 535}},
    {"Picture9", "Picture10", {2550, 135, 515, 515}, {2550, 135, 515, 535}},
};

constexpr Place kHScroll1{600, 710, 1710, 165};

struct Jump {
    const char* name;
    const char16_t* picture;
    int target;
    Place place;
};

constexpr Jump kJumps[4] = {
    {"Picture12", u"jump1", 1, {2345, 720, 165, 165}},
    {"Picture14", u"jump10", 10, {2525, 720, 165, 165}},
    {"Picture15", u"jump20", 20, {2705, 720, 165, 165}},
    {"Picture16", u"jump30", 30, {2880, 720, 165, 165}},
};

PictureBox* slotPicture(QWidget& frame1, const char* name, const Place& p, PictureBox::Border border, double tpp)
{
    auto* box = named(new PictureBox(&frame1, tpp), name);
    box->setBackColor(QColor(192, 192, 192));
    box->setBorder(border);
    box->setAutoSize(true);
    placing::place(*box, p.left, p.top, p.width, p.height, tpp);
    return box;
}

} // namespace

SlotStrip::SlotStrip(QWidget& frame1, SettingsStore& store, Platform& platform, QImage image2, QImage image3)
    : QObject(&frame1)
    , Image2(std::move(image2))
    , Image3(std::move(image3))
    , m_store(store)
    , m_platform(platform)
    , m_frame1(frame1)
{
    setObjectName(QStringLiteral("SlotStrip"));
    const double tpp = platform.twipsPerPixelX();
    createPositions(frame1, tpp);
    createScrollBar(frame1, tpp);
    createJumpButtons(frame1, tpp);
    createSlotMenu(frame1);
    // Named as empty slots until the first page is drawn.
    for (int k = 1; k <= kDisplayPositions; ++k)
        nameButton(k, QString());
}

void SlotStrip::createPositions(QWidget& frame1, double tpp)
{
    for (int k = 0; k < kDisplayPositions; ++k) {
        const Position& pos = kPositions[k];
        PictureBox* backing = slotPicture(frame1, pos.backing, pos.backingPlace, PictureBox::Border::Sunken, tpp);
        PictureBox* button = slotPicture(frame1, pos.button, pos.buttonPlace, PictureBox::Border::Flat, tpp);
        // The button lies in front; hiding it during a start shows the backing
        // picture as the pressed look.
        button->raise();
        button->setActsAsButton(true);

        m_backings[k] = backing;
        m_buttons[k] = button;
        connect(button, &PictureBox::mouseDown, this,
                [this, k](int mouseButton, int, float, float) { SlotButton_MouseDown(k + 1, mouseButton); });
        connect(button, &PictureBox::mouseUp, this, [this, k](int, int, float, float) { SlotButton_MouseUp(k + 1); });
        connect(button, &PictureBox::activated, this, [this, k] { SlotButton_Activated(k + 1); });
        connect(button, &PictureBox::menuRequested, this, [this, k] { SlotButton_MenuRequested(k + 1); });
        // A file dropped on the button registers there (slotstrip_drop.cpp);
        // the arrow keys move among the buttons (slotstrip_paging.cpp).
        button->installEventFilter(this);
    }
    // Drops are taken once the event loop runs: made a drop site while the bar
    // is still being built, the window costs start-up time (about 2 ms here).
    QTimer::singleShot(0, this, [this] {
        for (PictureBox* button : m_buttons)
            button->setAcceptDrops(true);
    });
}

void SlotStrip::createScrollBar(QWidget& frame1, double tpp)
{
    HScroll1 = named(new QScrollBar(Qt::Horizontal, &frame1), "HScroll1");
    placing::place(*HScroll1, kHScroll1.left, kHScroll1.top, kHScroll1.width, kHScroll1.height, tpp);
    HScroll1->setRange(0, 30);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(kDisplayPositions);
    // A dragged thumb gives its new value once, on release.
    HScroll1->setTracking(false);
    HScroll1->setFocusPolicy(Qt::TabFocus);
    setScreenReaderName(*HScroll1, QStringLiteral("表示位置"));
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int) { HScroll1_Change(); });
}

void SlotStrip::createJumpButtons(QWidget& frame1, double tpp)
{
    PictureBox** jumps[4] = {&Picture12, &Picture14, &Picture15, &Picture16};
    void (SlotStrip::*clicks[4])() = {&SlotStrip::Picture12_Click, &SlotStrip::Picture14_Click,
                                      &SlotStrip::Picture15_Click, &SlotStrip::Picture16_Click};
    for (int i = 0; i < 4; ++i) {
        auto* box = named(new PictureBox(&frame1, tpp), kJumps[i].name);
        box->setBorder(PictureBox::Border::Flat);
        // The given size holds until the picture arrives; then the box fits it.
        const Place& p = kJumps[i].place;
        placing::place(*box, p.left, p.top, p.width, p.height, tpp);
        box->setAutoSize(true);
        box->setPicture(Picture(kJumps[i].picture));
        box->setActsAsButton();
        box->setScreenReaderName(JumpButtonName(kJumps[i].target));
        connect(box, &PictureBox::clicked, this, clicks[i]);
        connect(box, &PictureBox::activated, this, clicks[i]);
        *jumps[i] = box;
    }
}

void SlotStrip::createSlotMenu(QWidget& frame1)
{
    // The items now; the menu that holds them when first opened.
    menu_EDITER = namedAction(&frame1, u"編集(&E)", "menu_EDITER");
    menu_change = namedAction(&frame1, u"アイコンの変更(&C)", "menu_change");
    menu_iconback = namedAction(&frame1, u"元のアイコンに戻す(&R)", "menu_iconback");
    menu_ERASE = namedAction(&frame1, u"削除(&D)", "menu_ERASE");
    // The last line only shows the slot's path; choosing it does nothing.
    menu_fname = namedAction(&frame1, u"ファイル名", "menu_fname");
    connect(menu_EDITER, &QAction::triggered, this, &SlotStrip::menu_EDITER_Click);
    connect(menu_change, &QAction::triggered, this, &SlotStrip::menu_change_Click);
    connect(menu_iconback, &QAction::triggered, this, &SlotStrip::menu_iconback_Click);
    connect(menu_ERASE, &QAction::triggered, this, &SlotStrip::menu_ERASE_Click);
}

QMenu& SlotStrip::editMenu()
{
    return menuWhenNeeded(menu_EDIT, &m_frame1, QStringLiteral("編集"), "menu_EDIT",
                          {menu_EDITER, menu_change, menu_iconback, menu_ERASE, menu_fname});
}

PictureBox* SlotStrip::buttonPicture(int k) const
{
    return k >= 1 && k <= kDisplayPositions ? m_buttons[k - 1] : nullptr;
}

PictureBox* SlotStrip::backingPicture(int k) const
{
    return k >= 1 && k <= kDisplayPositions ? m_backings[k - 1] : nullptr;
}

int SlotStrip::slotAt(int k) const { return HScroll1->value() + k; }

void SlotStrip::setScrollMaximum(int maximum) { HScroll1->setMaximum(maximum); }

QPixmap SlotStrip::scrollBarPicture() const { return HScroll1->grab(); }

QPixmap SlotStrip::jumpButtonsPicture() const
{
    const QRect jumps = Picture12->geometry() | Picture14->geometry() | Picture15->geometry() | Picture16->geometry();
    return Picture12->parentWidget()->grab(jumps);
}

QPixmap SlotStrip::emptySlotMenuPicture()
{
    // The last press's path is put back after.
    const QString fileName = menu_fname->text();
    menu_fname->setText(QStringLiteral("<>"));
    const QPixmap picture = menuPicture(editMenu());
    menu_fname->setText(fileName);
    return picture;
}

void SlotStrip::nameButton(int k, const QString& path)
{
    if (PictureBox* button = buttonPicture(k))
        button->setScreenReaderName(SlotButtonName(slotAt(k), path));
}

bool SlotStrip::eventFilter(QObject* watched, QEvent* event)
{
    return buttonDrag(watched, event) || buttonArrowKey(watched, event) || QObject::eventFilter(watched, event);
}
