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
    Form4(Platform& platform, const QIcon& icon, const HelpPictures& pictures);

    void Command1_Click();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;

    // The contents page and the nine help pages.
    QWidget* Frame1;
    QWidget* Frame2;
    QWidget* Frame3;
    QWidget* Frame4;
    QWidget* Frame5;
    QWidget* Frame6;
    QWidget* Frame7;
    QWidget* Frame8;
    QWidget* Frame9;
    QWidget* Frame10;

    // The contents page.
    QLabel* Image1;
    QLabel* Label1;
    QPushButton* Command1;
    LineControl* Line1;
    LinkLabel* Label6;
    LinkLabel* Label7;
    LinkLabel* Label8;
    LinkLabel* Label9;
    LinkLabel* Label26;
    LinkLabel* Label63;
    LinkLabel* Label3;
    LinkLabel* Label52;
    LinkLabel* Label51;

    // Titles and back links of the help pages.
    QLabel* Label10;
    LinkLabel* Label11;
    QLabel* Label15;
    LinkLabel* Label16;
    QLabel* Label18;
    LinkLabel* Label19;
    QLabel* Label22;
    LinkLabel* Label23;
    QLabel* Label27;
    LinkLabel* Label28;
    QLabel* Label58;
    LinkLabel* Label59;
    QLabel* Label4;
    LinkLabel* Label5;
    QLabel* Label40;
    LinkLabel* Label41;
    QLabel* Label32;
    LinkLabel* Label33;

    // Every panel, Frame1 first.
    std::array<QWidget*, 10> frames() const;

private:
    LinkLabel* addLink(QWidget* parent, const char* name, const QString& text, double left, double top,
                       double width, double height);
    // The title, the back link and the separator of a help page.
    QWidget* addPage(const char* frameName, const char* titleName, const QString& title, double titleLeft,
                     const char* backName, QLabel*& titleLabel, LinkLabel*& backLink);
    // The page bodies, below each page's separator.
    void writePages(const HelpPictures& pictures);

    void showPage(QWidget* page);
    void showContents(QWidget* page);

    double m_twipsPerPixel;
};
