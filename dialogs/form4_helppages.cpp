// The bodies of the nine help pages: their texts, pictures and lines.
#include "dialogs/designfont.h"
#include "dialogs/form4.h"
#include "dialogs/helpcontrols.h"
#include "widgets/named.h"
#include "widgets/placing.h"

#include <QLabel>
#include <algorithm>

namespace {

// Page measures are in twips and turn into pixels only when a control is placed.
inline constexpr double kPageWidth = 5295;
inline constexpr double kMargin = 240;
inline constexpr double kBodyTop = 1080;
inline constexpr double kGap = 120;
// 5295 - 480 = 4815 twips, so a text of this width that starts at the left margin ends at 5055,
// one margin short of the right edge.
inline constexpr double kFullWidth = kPageWidth - 2 * kMargin;
const QColor kTextBack(192, 192, 192);
const QColor kHeadingColor(255, 0, 255);
const QColor kContactColor(0, 0, 255);

// Lays out one page body in twips. Texts wrap at their width and take the
// height their lines need; a picture takes its own size. Places below a text
// or a picture follow from where it ends, so nothing overlaps whatever the
// face or the pictures measure.
class PageWriter {
public:
    // The page becomes the parent of each control made here and so owns it. The writer keeps only
    // the pointer and may go out of scope once the page is written.
    PageWriter(QWidget* page, double twipsPerPixel)
        : m_page(page)
        , m_tpp(twipsPerPixel)
    {
    }

    QLabel* text(double left, double top, double width, const QString& text)
    {
        auto* label = new QLabel(text, m_page);
        // The texts are shown exactly as written. The register page prints "<>" literally, which
        // must not be taken for markup, and "\n" starts a new line.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Only the place and the width of this box are used. The height passed in is 0 because the
        // wrapped text decides it in the next step.
        const QRect box = twips::toPixels(left, top, width, 0, m_tpp);
        // The height is measured once, with the text and font the label has now. The page needs
        // its final font before this call, and a later change of text or font would leave the old
        // height in place.
        label->setGeometry(box.x(), box.y(), box.width(), label->heightForWidth(box.width()));
        return label;
    }

    // Returns the label it was given, as onBackground does, so that either can be wrapped around a
    // call of text(). Neither changes the label's size, so places already worked out from it stay
    // right.
    QLabel* coloured(QLabel* label, const QColor& color)
    {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        return label;
    }

    QLabel* onBackground(QLabel* label, const QColor& color)
    {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, color);
        label->setPalette(palette);
        // Without this the label would leave its background unpainted and the page would show
        // through, whatever the palette says.
        label->setAutoFillBackground(true);
        return label;
    }

    // Unlike text(), a heading does not wrap: it is as wide and high as its one line needs, so the
    // caller has to keep it short enough for the page.
    QLabel* heading(double left, double top, const QString& text)
    {
        auto* label = new QLabel(text, m_page);
        // The font has to be set before sizeHint() is asked below, or the label would be sized for
        // the page's font and could cut the heading off.
        label->setFont(designFont(9, true));
        coloured(label, kHeadingColor);
        const QPoint at = twips::toPixels(left, top, 0, 0, m_tpp).topLeft();
        label->move(at);
        label->resize(label->sizeHint());
        return label;
    }

    // The place is in twips, but the size comes from the pixmap alone. Callers therefore ask
    // right() and bottom() where the picture ends instead of assuming a size.
    QLabel* picture(const char* name, double left, double top, const QPixmap& pixmap, bool border = false)
    {
        auto* label = named(new QLabel(m_page), name);
        label->setPixmap(pixmap);
        if (border) {
            label->setFrameShape(QFrame::Box);
            label->setLineWidth(1);
        }
        // The pixmap's size is divided by its pixel ratio, then the frame is added on both sides.
        // A 64 x 64 pixmap with ratio 2 takes 32 x 32, and with a frame one pixel wide 34 x 34.
        // Leaving out the frame would cut the picture's edges.
        const QSize size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize()
            + QSize(2 * label->frameWidth(), 2 * label->frameWidth());
        label->setGeometry(QRect(twips::toPixels(left, top, 0, 0, m_tpp).topLeft(), size));
        return label;
    }

    // The points are pixels on the page, not twips as in the other methods, so they can be taken
    // straight from the geometry of controls already placed.
    LineControl* line(QPoint from, QPoint to) { return new LineControl(m_page, from, to, Qt::black); }

    // QRect::right() and bottom() name the last pixel inside the rectangle, so 1 is added to get
    // the first free one. A control at x 16 that is 32 pixels wide has right() 47. The result is
    // 48 pixels, or 720 twips at 15 twips a pixel.
    double right(const QWidget* w) const { return twips::fromPixels(w->geometry().right() + 1, m_tpp); }
    double bottom(const QWidget* w) const { return twips::fromPixels(w->geometry().bottom() + 1, m_tpp); }
    double width(const QWidget* w) const { return twips::fromPixels(w->width(), m_tpp); }
    // Reads the page's present height, so the page must already have its final size when this is
    // called.
    double pageHeight() const { return twips::fromPixels(m_page->height(), m_tpp); }

private:
    QWidget* m_page;
    double m_tpp;
};

} // namespace

// Needs the frames and m_twipsPerPixel to be set up first. Each page is written on its own frame,
// so the order of the calls does not matter, but a second call would put another set of controls
// on top of the first.
void Form4::writePages(const HelpPictures& pictures)
{
    writeRegisterPage(pictures);
    writeScrollPage(pictures);
    writeCountPage(pictures);
    writeHidePage(pictures);
    writeJumpPage(pictures);
    writeOtherFilesPage(pictures);
    writeChangesPage();
    writeEnvironmentPage();
    writeAuthorPage();
}

// Registering programs.
void Form4::writeRegisterPage(const HelpPictures& pictures)
{
    PageWriter w(Frame3, m_twipsPerPixel);
    QLabel* bar = w.picture("Image2", kMargin, kBodyTop, pictures.bar);
    // The wider gap of 360 twips leaves room for the line drawn from the bar to this text.
    QLabel* pointTo = w.onBackground(
        w.text(kMargin, w.bottom(bar) + 3 * kGap, kFullWidth,
               QStringLiteral("バーの真ん中にある５つのアイコンのどれかを右クリックすると、メニューが出てきます。")),
        kTextBack);
    // From the middle slot of the bar down to the text that explains it.
    const QRect b = bar->geometry();
    // At 15 twips a pixel the gap is 24 rows. The line starts one row clear of the bar, ends one
    // row clear of the text, and moves 24 pixels to the right on its way down.
    w.line(QPoint(b.center().x(), b.bottom() + 2), QPoint(b.center().x() + 24, pointTo->y() - 2));
    QLabel* menu = w.picture("Image3", kMargin, w.bottom(pointTo) + kGap, pictures.slotMenu);
    const double besideLeft = w.right(menu) + kGap;
    // The width is what remains up to the right margin. With a menu 150 pixels wide at 15 twips a
    // pixel, the menu ends at 2490, the text starts at 2610 and gets 5295 - 240 - 2610 = 2445
    // twips. A wider menu picture makes this column narrower and the text taller.
    QLabel* beside = w.onBackground(
        w.text(besideLeft, w.bottom(pointTo) + kGap, kPageWidth - kMargin - besideLeft,
               QStringLiteral("このメニューの「編集(E)」をクリックするとファイルの一覧が出るので、そこから登録する"
                              "ファイルを選んでください。「削除(D)」を選ぶと、そのアイコンの登録を消します。")),
        kTextBack);
    // Either the menu or the text beside it may reach further down, depending on the picture and
    // the font, so this text starts below the lower of the two.
    w.onBackground(w.text(kMargin, std::max(w.bottom(menu), w.bottom(beside)) + kGap, kFullWidth,
                          QStringLiteral(
                              "「アイコンの変更(C)」は、登録したファイルはそのままで、アイコンだけを変えます。"
                              "「元のアイコンに戻す」を選ぶと、プログラム本来のアイコンに戻ります。"
                              "いちばん下の行「<>」には、登録したファイルの名前が表示されます。"
                              "なにも登録されていないときは「<>」とだけ表示されます。")),
                   kTextBack);
}

// Scrolling.
void Form4::writeScrollPage(const HelpPictures& pictures)
{
    PageWriter w(Frame4, m_twipsPerPixel);
    QLabel* scrollBar = w.picture("Image4", kMargin, kBodyTop, pictures.scrollBar);
    w.text(kMargin, w.bottom(scrollBar) + 2 * kGap, kFullWidth,
           QStringLiteral("スクロールバーを使うと、バーに表示されていないアイコンを表示できます。"
                          "両端の矢印をクリックするか、真ん中のつまみをドラッグしてください。\n"
                          "矢印をクリックするとアイコン１個分、何もないところをクリックすると１０個ずつ動きます。"));
}

// Changing the number of icons.
void Form4::writeCountPage(const HelpPictures& pictures)
{
    PageWriter w(Frame5, m_twipsPerPixel);
    QLabel* logo = w.picture("Image5", kMargin, kBodyTop, pictures.logo, true);
    // right() includes the border drawn around the logo, so the text keeps its distance from the
    // frame and not just from the picture.
    const double logoText = w.right(logo) + kGap;
    QLabel* about = w.text(logoText, kBodyTop, kPageWidth - kMargin - logoText,
                           QStringLiteral("← バーの左にあるこのロゴをクリックすると、下のようなメニューが出ます。"));
    QLabel* menu = w.picture("Image6", kMargin, std::max(w.bottom(logo), w.bottom(about)) + 2 * kGap,
                             pictures.mainMenu);
    const double menuText = w.right(menu) + kGap;
    // The menu's top is read back in pixels and turned into twips, because text() expects twips.
    // The text thus starts level with the menu without repeating the std::max above.
    w.text(menuText, menu->y() * m_twipsPerPixel, kPageWidth - kMargin - menuText,
           QStringLiteral("この中の「ｱｲｺﾝの数の変更(N)」を選んで、使いたい数を入力するだけです。"));
}

// Minimising.
void Form4::writeHidePage(const HelpPictures& pictures)
{
    PageWriter w(Frame6, m_twipsPerPixel);
    QLabel* first = w.text(kMargin, kBodyTop, kFullWidth,
                           QStringLiteral("正確には最小化ではなく、バーが見えなくなるだけです。"
                                          "タスクバーには表示されないので、元に戻すときはタスクトレイのアイコンを"
                                          "クリックするか、右クリックして「元に戻す(R)」を選んでください。"));
    QLabel* down = w.picture("Image7", kMargin, w.bottom(first) + 2 * kGap, pictures.down, true);
    const double downText = w.right(down) + kGap;
    // The top is the same expression as for the picture, which keeps the two level; change both
    // together.
    w.text(downText, w.bottom(first) + 2 * kGap, kPageWidth - kMargin - downText,
           QStringLiteral("バーの左下にあるこの下向きの矢印をクリックすると最小化します。"
                          "ロゴをクリックして出てくるメニューからも選べます"
                          "（メニューは「ｱｲｺﾝの数の変更」のページを見てください）。"));
}

// The jump buttons.
void Form4::writeJumpPage(const HelpPictures& pictures)
{
    PageWriter w(Frame7, m_twipsPerPixel);
    QLabel* jumps = w.picture("Image8", kMargin, kBodyTop, pictures.jumpButtons);
    w.text(kMargin, w.bottom(jumps) + 2 * kGap, kFullWidth,
           QStringLiteral("最初はアイコンを３４個までしか使わない予定だったので、このボタンがあります。"
                          "数字をクリックすると、スクロールバーを使わずにそのアイコンまで一気に移動します。"
                          "たとえば「１０」をクリックすると、１０番目のアイコンへ移動します。\n"
                          "３５個以上使っている方は、申し訳ありませんがスクロールバーを使ってください。"));
}

// Files other than EXE.
void Form4::writeOtherFilesPage(const HelpPictures& pictures)
{
    PageWriter w(Frame10, m_twipsPerPixel);
    QLabel* executable = w.picture("Image10", kMargin, kBodyTop, pictures.stockExecutable);
    const double text1 = w.right(executable) + 2 * kGap;
    QLabel* first = w.text(text1, kBodyTop, kPageWidth - kMargin - text1,
                           QStringLiteral("拡張子がEXEではない実行ファイルを登録すると、このアイコンが表示されます。"));
    // Worked out once and used for both the second picture and its text, so that the row stays
    // level whichever part of the first row is taller.
    const double second = std::max(w.bottom(executable), w.bottom(first)) + 3 * kGap;
    QLabel* file = w.picture("Image9", kMargin, second, pictures.stockFile);
    const double text2 = w.right(file) + 2 * kGap;
    QLabel* other = w.text(text2, second, kPageWidth - kMargin - text2,
                           QStringLiteral("実行ファイルではないファイルを登録すると、このアイコンが表示されます。"));
    w.text(kMargin, std::max(w.bottom(file), w.bottom(other)) + 3 * kGap, kFullWidth,
           QStringLiteral("なお、DOS用の実行ファイルを登録した場合は、アイコンがなにも貼られませんので、"
                          "見分けにくいかもしれません。ご了承ください。"));
}

// Changes in this version.
void Form4::writeChangesPage()
{
    PageWriter w(Frame2, m_twipsPerPixel);
    QLabel* smaller = w.text(kMargin, kBodyTop, kFullWidth,
                             QStringLiteral("・前のバージョンと違い、アイコンだけを表示するようにしたので、"
                                            "バーが小さくなりました。"));
    // The limits 5 and 32767 are plain words in this text. Nothing ties them to the code, so a
    // change of the limits has to be made here as well.
    QLabel* count = w.text(kMargin, w.bottom(smaller) + 2 * kGap, kFullWidth,
                           QStringLiteral("・登録できるアプリケーションの数を自由に決められるようになりました。"
                                          "下限５、上限が３２７６７個です。"));
    w.text(kMargin, w.bottom(count) + 2 * kGap, kFullWidth,
           QStringLiteral("・いつもタスクトレイ（タスクバーの時計があるところ）に表示されるので、"
                          "いつでも呼び出せます。"));
}

// Operating environment.
void Form4::writeEnvironmentPage()
{
    PageWriter w(Frame9, m_twipsPerPixel);
    const double indent = kMargin + 2 * kGap;
    // The indent is 480 twips, which leaves 5295 - 240 - 480 = 4575, so indented texts end at the
    // same right margin as the full-width ones.
    const double indentWidth = kPageWidth - kMargin - indent;
    double top = kBodyTop;
    const struct {
        const char16_t* heading;
        const char16_t* body;
    } sections[] = {
        {u"動作環境", u"日本語Windows 95以降"},
        {u"開発環境", u"PC-9821 Cx2(日本語Windows95)"},
        {u"動作に必要なファイル", u"libQt6Widgets.so.6、libQt6Gui.so.6、libQt6Core.so.6、libsqlite3.so.0"},
        // One machine a line: the two do not fit on one, and a wrap inside a name reads badly.
        {u"動作確認", u"PC-9821Cx2(日本語Windows95)\nPC-9821Cx3(日本語Windows95)"},
    };
    // top carries the place of the next heading from one section to the next, so a new section
    // needs only a new row in the table. A body starts 60 twips below its heading, and the next
    // heading 240 below that body.
    for (const auto& s : sections) {
        QLabel* heading = w.heading(kMargin, top, QString::fromUtf16(s.heading));
        QLabel* body = w.text(indent, w.bottom(heading) + kGap / 2, indentWidth, QString::fromUtf16(s.body));
        top = w.bottom(body) + 2 * kGap;
    }
    // top already lies 240 twips below the last body, so this line ends up 360 below it.
    w.text(kMargin, top + kGap, kFullWidth, QStringLiteral("動作中なにが起きても一切責任は負いません"));
}

// From the author.
void Form4::writeAuthorPage()
{
    PageWriter w(Frame8, m_twipsPerPixel);
    QLabel* story = w.text(kMargin, kBodyTop, kFullWidth,
                           QStringLiteral("よく使うアプリケーションをワンクリックで起動できる小さなバーがほしくて、"
                                          "このプログラムを作りました。テストに協力してくださった皆さん、"
                                          "アドバイスをくださった皆さん、本当にありがとうございました。"));
    QLabel* apology = w.text(kMargin, w.bottom(story) + 2 * kGap, kFullWidth,
                             QStringLiteral("ヘルプファイルを作るアプリケーションが手元になかったので、"
                                            "使いにくいヘルプになってしまいました。申し訳ありません。"));
    QLabel* name = w.text(kMargin, w.bottom(apology) + 3 * kGap, kFullWidth, QStringLiteral("Kestavor40 プロジェクト"));
    QLabel* contact = w.text(kMargin, w.bottom(name) + kGap, kFullWidth,
                             QStringLiteral("ご意見・ご感想・不具合の報告は"));
    // Blue only sets the contact lines apart: these are ordinary labels and do not react to a
    // click. They follow without a gap because the three labels read as one sentence.
    QLabel* where = w.coloured(w.text(kMargin + 2 * kGap, w.bottom(contact), kFullWidth - 2 * kGap,
                                      QStringLiteral("Kestavor40 プロジェクトの課題一覧")),
                               kContactColor);
    w.coloured(w.text(kMargin + 2 * kGap, w.bottom(where), kFullWidth - 2 * kGap,
                      QStringLiteral("までお寄せください。")),
               kContactColor);
    // Placed from the bottom of the page, 495 twips above its edge, and not from the end of the
    // texts above. Longer texts do not push it down, so they have to end before it.
    QLabel* date = w.text(kMargin, w.pageHeight() - kMargin - 255, kFullWidth, QStringLiteral("1997/4/30"));
    // Replaces the left alignment set by text(). The label spans the full width, so the date ends
    // at the right margin.
    date->setAlignment(Qt::AlignRight | Qt::AlignTop);
}
