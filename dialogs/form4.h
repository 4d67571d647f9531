#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <array>

class LineControl;
class LinkLabel;
class Platform;
class QLabel;
class QPushButton;

// What the help pages show of the bar, taken from the bar itself when the
// window is made, so that the pictures always match the program.
struct HelpPictures {
    QPixmap bar;             // the bar's inside
    QPixmap scrollBar;       // HScroll1
    QPixmap jumpButtons;     // the four jump buttons 1, 10, 20, 30
    QPixmap logo;            // the logo strip's picture
    QPixmap down;            // the hide button's down arrow
    QPixmap slotMenu;        // the slot context menu
    QPixmap mainMenu;        // the main menu
    QPixmap stockFile;       // a file that is not executable
    QPixmap stockExecutable; // an executable that is not an EXE file
};

// The help window: a contents page with nine links, each showing one help
// page that links back. Exactly one page shows at a time; the window is
// centred when made and destroys itself when closed.
class Form4 final : public QWidget {
    Q_OBJECT
public:
    // The owner is the bar: the window belongs to it and stays above it.
    Form4(Platform& platform, const QIcon& icon, const HelpPictures& pictures, QWidget* owner = nullptr);

    void Command1_Click();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;

    // For tests: every panel, Frame1 first.
    std::array<QWidget*, 10> frames() const;

private:
    void createContents(const QIcon& icon);
    void createPages();
    void connectLinks();
    LinkLabel* addLink(QWidget* parent, const char* name, const QString& text, double left, double top, double width,
                       double height);
    // The title, the back link and the separator of a help page.
    QWidget* addPage(const char* frameName, const char* titleName, const QString& title, double titleLeft,
                     const char* backName, QLabel*& titleLabel, LinkLabel*& backLink);
    // The page bodies, below each page's separator.
    void writePages(const HelpPictures& pictures);
    void writeRegisterPage(const HelpPictures& pictures);
    void writeScrollPage(const HelpPictures& pictures);
    void writeCountPage(const HelpPictures& pictures);
    void writeHidePage(const HelpPictures& pictures);
    void writeJumpPage(const HelpPictures& pictures);
    void writeOtherFilesPage(const HelpPictures& pictures);
    void writeChangesPage();
    void writeEnvironmentPage();
    void writeAuthorPage();

    void showPage(QWidget* page);
    void showContents(QWidget* page);

    QWidget* Frame1;  // the contents page
    QWidget* Frame2;  // page: changes in this version
    QWidget* Frame3;  // page: registering programs
    QWidget* Frame4;  // page: scrolling
    QWidget* Frame5;  // page: changing the number of icons
    QWidget* Frame6;  // page: hiding the bar
    QWidget* Frame7;  // page: the jump buttons
    QWidget* Frame8;  // page: from the author
    QWidget* Frame9;  // page: operating environment
    QWidget* Frame10; // page: files other than EXE

    // The contents page.
    QLabel* Image1;        // the program's icon
    QLabel* Label1;        // the title
    QPushButton* Command1; // OK: closes the window
    LineControl* Line1;    // the separator under the title
    LinkLabel* Label6;     // link to Frame3
    LinkLabel* Label7;     // link to Frame4
    LinkLabel* Label8;     // link to Frame5
    LinkLabel* Label9;     // link to Frame6
    LinkLabel* Label26;    // link to Frame7
    LinkLabel* Label63;    // link to Frame10
    LinkLabel* Label3;     // link to Frame2
    LinkLabel* Label52;    // link to Frame9
    LinkLabel* Label51;    // link to Frame8

    // Title and back link of each help page.
    QLabel* Label10;    // Frame3's title
    LinkLabel* Label11; // Frame3's back link
    QLabel* Label15;    // Frame4's title
    LinkLabel* Label16; // Frame4's back link
    QLabel* Label18;    // Frame5's title
    LinkLabel* Label19; // Frame5's back link
    QLabel* Label22;    // Frame6's title
    LinkLabel* Label23; // Frame6's back link
    QLabel* Label27;    // Frame7's title
    LinkLabel* Label28; // Frame7's back link
    QLabel* Label58;    // Frame10's title
    LinkLabel* Label59; // Frame10's back link
    QLabel* Label4;     // Frame2's title
    LinkLabel* Label5;  // Frame2's back link
    QLabel* Label40;    // Frame9's title
    LinkLabel* Label41; // Frame9's back link
    QLabel* Label32;    // Frame8's title
    LinkLabel* Label33; // Frame8's back link

    double m_twipsPerPixel;
};
