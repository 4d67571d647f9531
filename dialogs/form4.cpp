/*
 * Lays ten panels of the same size over each other in one window and moves between them by hiding
 * one and showing another. The constructor builds the contents panel and the nine hidden pages,
 * fills the pages, and only then ties each contents link and back link to its page. The children
 * are kept as plain pointers that the creating methods set, so those must run before anything that
 * uses them. Positions are in twips and go through the one scale read at construction.
 */
#include "dialogs/form4.h"

#include "dialogs/designfont.h"
#include "dialogs/helpcontrols.h"
#include "dialogs/ownwindow.h"
#include "platform/platform.h"
#include "widgets/named.h"
#include "widgets/placing.h"

#include <QLabel>
#include <QPushButton>

namespace {

// In twips: 353 by 385 pixels at 15 twips to the pixel. The window and each panel share this size.
inline constexpr double kWidth = 5295;
inline constexpr double kHeight = 5775;
const QColor kLinkColor(0, 0, 255);
const QColor kSeparatorColor(128, 128, 128);

} // namespace

// The base is a plain QWidget, which unlike QDialog does not close on Escape by itself, so no call
// is made here to prevent that.
Form4::Form4(Platform& platform, const QIcon& icon, const HelpPictures& pictures, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_twipsPerPixel(platform.twipsPerPixelX())
{
    setUpOwnWindow(*this, platform, "Form4", QStringLiteral("Kestavor V4.0のヘルプ"), kWidth, kHeight);
    setWindowIcon(icon);

    createContents(icon);
    // Sets the frame, title and back link pointers, which have no value until then. writePages and
    // connectLinks come after it for that reason.
    createPages();
    writePages(pictures);
    connectLinks();

    centreOwnWindow(*this, platform, kWidth, kHeight);

    platform.setSkipTaskbar(*this, true);
}

void Form4::createContents(const QIcon& icon)
{
    const double tpp = m_twipsPerPixel;
    Frame1 = named(new QWidget(this), "Frame1");
    placing::place(*Frame1, 0, 0, kWidth, kHeight, tpp);

    Image1 = named(new QLabel(Frame1), "Image1");
    placing::place(*Image1, 120, 240, 480, 480, tpp);
    // Needs the size given by the line above, as the icon is drawn to fit the label.
    Image1->setPixmap(icon.pixmap(Image1->size()));

    Label1 = named(new QLabel(QStringLiteral("Kestavor V4.0のヘルプ"), Frame1), "Label1");
    Label1->setFont(designFont(14.25));
    placing::place(*Label1, 720, 360, 2895, 375, tpp);
    placing::fitWidth(*Label1);

    Command1 = named(new QPushButton(QStringLiteral("OK"), Frame1), "Command1");
    placing::place(*Command1, 4200, 360, 855, 255, tpp);
    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);

    // Only the top left corner of each converted rectangle is used, as an end point of the line,
    // hence the zero sizes. At 15 twips to the pixel it runs from (0, 56) to (352, 56).
    Line1 = named(new LineControl(Frame1, twips::toPixels(0, 840, 0, 0, tpp).topLeft(),
                                  twips::toPixels(5280, 840, 0, 0, tpp).topLeft(), kSeparatorColor),
                  "Line1");

    Label6 = addLink(Frame1, "Label6", QStringLiteral("・アプリケーションの登録方法"), 240, 1200, 2295, 255);
    Label7 = addLink(Frame1, "Label7", QStringLiteral("・スクロール"), 240, 1560, 975, 255);
    Label8 = addLink(Frame1, "Label8", QStringLiteral("・アイコンの数の変更"), 240, 1920, 1695, 255);
    Label9 = addLink(Frame1, "Label9", QStringLiteral("・最小化"), 240, 2280, 735, 255);
    Label26 = addLink(Frame1, "Label26", QStringLiteral("・1・10・20・30"), 240, 2640, 1095, 255);
    Label63 = addLink(Frame1, "Label63", QStringLiteral("・EXE以外のファイルを登録された場合"), 240, 3000, 3015, 255);
    Label3 = addLink(Frame1, "Label3", QStringLiteral("・Kestavor V4.0の変更点"), 240, 3360, 2055, 255);
    Label52 = addLink(Frame1, "Label52", QStringLiteral("・動作環境"), 240, 3720, 975, 255);
    Label51 = addLink(Frame1, "Label51", QStringLiteral("・作者より"), 240, 4080, 855, 255);
}

void Form4::createPages()
{
    // The last two arguments are members passed by reference; addPage fills them in.
    Frame3 = addPage("Frame3", "Label10", QStringLiteral("アプリケーションの登録方法"), 240, "Label11", Label10,
                     Label11);
    Frame4 = addPage("Frame4", "Label15", QStringLiteral("スクロール"), 240, "Label16", Label15, Label16);
    Frame5 = addPage("Frame5", "Label18", QStringLiteral("アイコンの数の変更"), 240, "Label19", Label18, Label19);
    Frame6 = addPage("Frame6", "Label22", QStringLiteral("最小化"), 240, "Label23", Label22, Label23);
    Frame7 = addPage("Frame7", "Label27", QStringLiteral("1・10・20・30"), 240, "Label28", Label27, Label28);
    Frame10 = addPage("Frame10", "Label58", QStringLiteral("EXE以外のファイルを登録した場合"), 240, "Label59", Label58,
                      Label59);
    Frame2 = addPage("Frame2", "Label4", QStringLiteral("Kestavor V4.0の変更点"), 240, "Label5", Label4, Label5);
    Frame9 = addPage("Frame9", "Label40", QStringLiteral("動作環境"), 240, "Label41", Label40, Label41);
    // This title starts at 120, further left than the 240 of the other pages.
    Frame8 = addPage("Frame8", "Label32", QStringLiteral("作者より"), 120, "Label33", Label32, Label33);
}

void Form4::connectLinks()
{
    // Each row ties a contents link, the page it opens and that page's back link. A new page needs
    // a row here, or it can be neither reached nor left.
    const struct {
        LinkLabel* link;
        QWidget* page;
        LinkLabel* back;
    } links[] = {
        {Label6, Frame3, Label11}, {Label7, Frame4, Label16},  {Label8, Frame5, Label19},
        {Label9, Frame6, Label23}, {Label26, Frame7, Label28}, {Label63, Frame10, Label59},
        {Label3, Frame2, Label5},  {Label52, Frame9, Label41}, {Label51, Frame8, Label33},
    };
    for (const auto& l : links) {
        // Copied so that the lambdas hold the pointer itself: the table and its rows are gone once
        // this method returns, long before a click.
        QWidget* page = l.page;
        connect(l.link, &LinkLabel::clicked, this, [this, page] { showPage(page); });
        connect(l.back, &LinkLabel::clicked, this, [this, page] { showContents(page); });
    }
}

// Used for the contents links and the back links alike. The underlined font is set before the
// width is fitted, so one fitting is enough.
LinkLabel* Form4::addLink(QWidget* parent, const char* name, const QString& text, double left, double top, double width,
                          double height)
{
    auto* link = named(new LinkLabel(text, parent), name);
    link->setFont(designFont(9, true));
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, kLinkColor);
    link->setPalette(palette);
    link->setCursor(Qt::UpArrowCursor);
    placing::place(*link, left, top, width, height, m_twipsPerPixel);
    placing::fitWidth(*link);
    return link;
}

// Returns the panel and hands the title and back link out through the two references, so the
// caller's members are set on return.
QWidget* Form4::addPage(const char* frameName, const char* titleName, const QString& title, double titleLeft,
                        const char* backName, QLabel*& titleLabel, LinkLabel*& backLink)
{
    const double tpp = m_twipsPerPixel;
    auto* page = named(new QWidget(this), frameName);
    placing::place(*page, 0, 0, kWidth, kHeight, tpp);
    // Hidden explicitly, since a child would otherwise appear along with its window, and the
    // pages, created after Frame1, would lie on top of it.
    page->hide();

    titleLabel = named(new QLabel(title, page), titleName);
    titleLabel->setFont(designFont(12));
    // Before fitting, a title at 240 ends at 240 + 3600 = 3840, short of the back link at 3960.
    placing::place(*titleLabel, titleLeft, 360, 3600, 375, tpp);
    placing::fitWidth(*titleLabel);

    backLink = addLink(page, backName, QStringLiteral("目次へ"), 3960, 360, 615, 255);

    // No pointer is kept, as nothing here needs the line later; it belongs to the page and is
    // deleted with it.
    new LineControl(page, twips::toPixels(0, 840, 0, 0, tpp).topLeft(), twips::toPixels(5280, 840, 0, 0, tpp).topLeft(),
                    kSeparatorColor);
    return page;
}

// Ordered by frame number, which is not the order in which the pages are created or linked.
std::array<QWidget*, 10> Form4::frames() const
{
    return {Frame1, Frame2, Frame3, Frame4, Frame5, Frame6, Frame7, Frame8, Frame9, Frame10};
}

// Hides Frame1 alone and so counts on the contents being the panel on view. That holds because the
// links that lead here sit on Frame1.
void Form4::showPage(QWidget* page)
{
    // Hidden first, so that two pages never show together.
    Frame1->hide();
    page->show();
}

// The page is the one that holds the clicked back link, so hiding it leaves no other page showing
// when the contents return.
void Form4::showContents(QWidget* page)
{
    page->hide();
    Frame1->show();
}

void Form4::Command1_Click() { close(); }

float Form4::Left() const { return placing::left(*this, m_twipsPerPixel); }
float Form4::Top() const { return placing::top(*this, m_twipsPerPixel); }
