#pragma once

#include "platform/filekind.h"
#include "platform/platform.h"
#include "settings/barsettings.h"
#include "slots/paging.h"
#include "slots/slotcases.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Platform;
class PictureBox;
class QAction;
class QMenu;
class QScrollBar;
class QWidget;
class FileLooks;
class SettingsStore;

// The five display positions of the bar with their pictures, the scroll bar,
// the jump buttons, the slot context menu and the open-file dialog state.
// Its controls live inside the bar's Frame1; Form1 owns the strip.
class SlotStrip final : public QObject {
    Q_OBJECT
public:
    // How long a press waits for its file before it says the file cannot be started.
    static constexpr int kPressLimitMs = Platform::kLookLimitMs;

    SlotStrip(QWidget& frame1, SettingsStore& store, Platform& platform, QImage image2, QImage image3);

    // For tests: a shorter wait than kPressLimitMs.
    void setPressLimit(int ms) { m_pressLimitMs = ms; }

    // Button picture and backing picture of display position k (1 to 5); null outside.
    PictureBox* buttonPicture(int k) const;
    PictureBox* backingPicture(int k) const;

    // The slot count: the scroll bar's maximum is the count - 5. A maximum
    // below the page offset pulls the offset down, and the bar is redrawn.
    void setScrollMaximum(int maximum);

    // Pictures of the strip for the help pages.
    QPixmap scrollBarPicture() const;
    QPixmap jumpButtonsPicture() const;
    // The slot context menu as it opens on an empty slot.
    QPixmap emptySlotMenuPicture();
    // The slot context menu, made when first needed.
    QMenu& editMenu();
    const QImage& stockFilePicture() const { return Image2; }
    const QImage& stockExecutablePicture() const { return Image3; }

    // Shows the page from the store: slot offset + k at display position k.
    void showPage();

    // Shows path (CurrentPath: a slot's stored path, "" for an empty slot) at
    // display position k (CurrentPosition).
    void ShowSlotIcon(int k, const QString& path);
    // Loads slot n (CurrentSlot) and shows it at display position k.
    void RefreshSlot(int k, int n);
    // Starts path, the slot's path pressed at display position k, or says why it
    // cannot, once the file has been looked at; the position shows its pressed
    // look until then.
    void RunEntry(int k, const QString& path);
    // The open-file pickers: the chosen file, or nothing for a cancel or a
    // failing dialog.
    std::optional<QString> PickProgramFile();
    std::optional<QString> PickIconFile();

    // Event handlers.
    void HScroll1_Change();
    void Picture12_Click();
    void Picture14_Click();
    void Picture15_Click();
    void Picture16_Click();
    void SlotButton_MouseDown(int k, int button);
    void SlotButton_MouseUp(int k);
    // Return, Enter or Space on a slot button: a left press and its release.
    void SlotButton_Activated(int k);
    // The Menu key or Shift+F10: the slot context menu, at the button.
    void SlotButton_MenuRequested(int k);
    void menu_EDITER_Click();
    void menu_change_Click();
    void menu_iconback_Click();
    void menu_ERASE_Click();
    // A file dropped on the button picture of display position k.
    void SlotButton_Drop(int k, const QString& path);

protected:
    // The button pictures' events the strip takes itself: drops and the arrow keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // While one lives, the slots' files are looked at together, as one page:
    // on one thread where they lie on one mount, their pictures drawn at once.
    class PageLooks {
    public:
        explicit PageLooks(SlotStrip& strip);
        ~PageLooks();
        PageLooks(const PageLooks&) = delete;
        PageLooks& operator=(const PageLooks&) = delete;

    private:
        SlotStrip& m_strip;
    };

    void createPositions(QWidget& frame1, double tpp);
    void createScrollBar(QWidget& frame1, double tpp);
    void createJumpButtons(QWidget& frame1, double tpp);
    void createSlotMenu(QWidget& frame1);

    void startEntry(int k, quint64 ticket, const QString& path, StartWay way, std::optional<FileFacts> facts);
    bool pressWaiting(int k, quint64 ticket) const;
    // Decides, once for each press, between its start and the second message.
    enum class PressClaim : int { Open, Starting, Answered };
    enum class StartResult { Started, Failed, NotTried };
    // On a worker: starts the file unless the press has had its answer (the
    // limit passed, the look could not be made). Once begun the start stands,
    // and no message says the file could not be started while it may start.
    static StartResult claimStart(std::atomic<int>& claim, const std::function<bool()>& start);
    // A look of the press at display position k, answered as failed by giveUp.
    Platform::Look pressLook(int k, quint64 ticket, const QString& path);
    // The limit has passed, or the press's look cannot be made: the second
    // message, unless its start has begun.
    void giveUp(int k, quint64 ticket, const QString& path);
    // What a start's answer does on the user-interface thread: the second message
    // when it failed, then the end of the press.
    void startAnswered(int k, quint64 ticket, const QString& path, StartResult what, const QString& startupId);
    static QString cannotStartText(const QString& path);
    // The first message (not executable) and the end of the press; the second (cannot start).
    void refuseEntry(int k, const QString& path);
    void entryFailed(int k, const QString& path);
    void pressMessage(int k, const QString& text);
    // The press at display position k has ended: the button picture shows again.
    void pressDone(int k);
    // Clears the button picture, then the backing picture, of display position k;
    // a look still to come for it is dropped.
    void clearPosition(int k);
    void clearPictures(int k);
    // What a look at a slot's files found for its position.
    struct SlotPicture {
        SlotLook look;
        QImage icon;
    };
    // A picture asked for display position k while it shows what ticket counts.
    struct IconRequest {
        int k;
        quint64 ticket;
        qreal dpr;
    };
    // Which picture a slot shows given what its file is: a stock picture, or
    // the icon of file, which a look then finds.
    struct IconPlan {
        SlotLook look;
        QString file;
        bool themed;    // file is a name of the icon theme (or an image file as it is)
        bool needsLook; // false: no icon to look for
    };
    static IconPlan planIcon(const QString& path, const QString& source, const FileFacts& facts);
    // On a worker: the picture of the plan's file.
    static SlotPicture lookAtIcon(FileLooks& files, const IconPlan& plan, int sizePx);
    // What a slot shows given what its file is: a stock picture now, or its
    // icon once a look has found it.
    void showFromFacts(const IconRequest& request, const QString& path, const QString& source, const FileFacts& facts);
    // Asks for the look now, or with the page's others (PageLooks).
    void lookAt(Platform::Look look);
    // The position still shows what the request was for.
    bool lookCurrent(const IconRequest& request) const;
    // True once the position has moved on: the workers drop a look nobody waits for.
    std::function<bool()> staleLook(const IconRequest& request) const;
    // Shows what the look found at display position k.
    void showLookedPicture(const IconRequest& request, SlotPicture& picture);
    void showSlotPicture(int k, SlotPicture& picture, qreal dpr);
    void jumpTo(int target);
    // Registers path in the slot at display position k, as a confirmed pick does.
    void registerProgram(int k, const QString& path);
    // The slot context menu for display position k, at the pointer or at the button.
    void openSlotMenu(int k, bool atButton);
    // Moves the keyboard focus from display position k by one step (-1 or +1).
    void moveSlotFocus(int k, int step);
    // Names the button of display position k after the slot there and its path.
    void nameButton(int k, const QString& path);
    // A drag over a button picture: only one local file may be dropped. True when taken.
    bool buttonDrag(QObject* watched, QEvent* event);
    // The arrow keys on a slot button. True when taken.
    bool buttonArrowKey(QObject* watched, QEvent* event);
    // The slot shown at display position k now.
    int slotAt(int k) const;

    // Display positions 1 to 5: the button picture in front (Picture1, PICTURE3,
    // Picture5, Picture7, Picture9) and the backing picture behind it (Picture2,
    // Picture4, Picture6, Picture8, Picture10) that shows while the button is pressed.
    std::array<PictureBox*, kDisplayPositions> m_buttons{};
    std::array<PictureBox*, kDisplayPositions> m_backings{};
    QScrollBar* HScroll1;  // the page offset: slot offset + k shows at position k
    PictureBox* Picture12; // jump to slot 1
    PictureBox* Picture14; // jump to slot 10
    PictureBox* Picture15; // jump to slot 20
    PictureBox* Picture16; // jump to slot 30

    QImage Image2; // stock picture: a file that is not executable
    QImage Image3; // stock picture: an executable that is not an EXE file

    QMenu* menu_EDIT = nullptr; // the slot context menu, made when first needed
    QAction* menu_EDITER;       // register a file in the slot
    QAction* menu_change;       // pick another icon source
    QAction* menu_iconback;     // back to the file's own icon
    QAction* menu_ERASE;        // empty the slot
    QAction* menu_fname;        // shows the slot's path; does nothing

    // The open-file dialog's FileName: the last confirmed choice of either picker.
    QString CMDialog1_FileName;

    SettingsStore& m_store;
    BarSettings m_settings{m_store};
    Platform& m_platform;
    QWidget& m_frame1;
    // Counts what each position was asked to show; an answer of a look is shown
    // only while its position still shows what the look was for. Shared with
    // the workers, which drop a look whose position has moved on.
    std::shared_ptr<std::array<std::atomic<quint64>, kDisplayPositions>> m_lookTickets =
        std::make_shared<std::array<std::atomic<quint64>, kDisplayPositions>>();
    // A press waiting for its file, by position; the ticket tells its answers
    // from those of a press given up on.
    struct Press {
        bool waiting = false;
        bool hadFocus = false;
        bool inBox = false;
        quint64 ticket = 0;
        // Shared with the press's looks on the workers.
        std::shared_ptr<std::atomic<int>> claim;
        // The launch feedback begun for the press; "" for none.
        QString startupId;
    };
    std::array<Press, kDisplayPositions> m_presses{};
    // The PageLooks alive, and the looks they hold until the last ends.
    int m_pageLooks = 0;
    std::vector<Platform::Look> m_pageLookQueue;
    // The display position of the last right press: the slot menu's commands
    // act on the slot there.
    int m_menuPosition = 0;
    int m_pressLimitMs = kPressLimitMs;
};
