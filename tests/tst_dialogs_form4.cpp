/*
 * Tests the help window, which holds a contents page and nine help pages as panels of the same
 * size, one visible at a time. The tests click links and list the visible panels, and they check
 * texts, places and fit. Most build the window directly with plain coloured pictures, so a single
 * pixel tells which picture an image shows. The last two go through a whole bar, to see that the
 * menus share one window and that its pictures are taken from the bar itself.
 */
#include "bar/form1.h"
#include "dialogs/form4.h"
#include "dialogs/helpcontrols.h"
#include "settings/settingsstore.h"
#include "slots/slotstrip.h"
#include "tests/support/testsupport.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

using testsupport::control;

namespace {

// The window deletes itself when closed, but only once its deferred delete is delivered. A test
// calls this before it expects the window to be gone.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QPixmap filled(QSize size, QColor color)
{
    // A new pixmap has undefined contents until it is filled.
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// Pictures of about the sizes the bar gives, each of its own colour.
HelpPictures testPictures()
{
    // pagesShowTheirPictures_data() names these colours again, one row for each field, so a colour
    // changed here must be changed there too.
    HelpPictures p;
    p.bar = filled({206, 55}, Qt::red);
    p.scrollBar = filled({114, 11}, Qt::green);
    p.jumpButtons = filled({47, 11}, Qt::blue);
    p.logo = filled({11, 32}, Qt::cyan);
    p.down = filled({13, 9}, Qt::magenta);
    p.slotMenu = filled({178, 110}, Qt::yellow);
    p.mainMenu = filled({154, 110}, Qt::darkRed);
    p.stockFile = filled({32, 32}, Qt::darkGreen);
    p.stockExecutable = filled({32, 32}, Qt::darkBlue);
    return p;
}

// Dark cyan is used by none of the help pictures, so window() can tell the icon from them.
QIcon testIcon() { return QIcon(filled({32, 32}, Qt::darkCyan)); }

// isVisible() is false for a child of a hidden window, so the list is empty until the form has
// been shown. The names come in the order of form.frames().
QStringList visiblePanels(const Form4& form)
{
    QStringList shown;
    for (QWidget* frame : form.frames())
        if (frame->isVisible())
            shown << frame->objectName();
    return shown;
}

// All the texts a panel shows, one after another.
QString panelText(const QWidget* panel)
{
    QStringList texts;
    // The search goes through all levels below the panel, so labels inside other widgets count
    // too. A label that shows a picture adds an empty text.
    for (const QLabel* label : panel->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class tst_dialogs_form4 : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_platform;

    // Gives null when there is no such object or when it is not a LinkLabel. links() checks for
    // that; aWalkThroughEveryPage() uses the result as it is.
    LinkLabel* link(Form4& form, const QString& name) { return form.findChild<LinkLabel*>(name); }

private slots:
    void initTestCase() { testsupport::substituteStartupFonts(); }

    void init() { m_platform = std::make_unique<FakePlatform>(); }

    void cleanup()
    {
        // The forms go before the platform they were given.
        for (Form4* form : testsupport::openWindows<Form4>())
            delete form;
        m_platform.reset();
    }

    void window()
    {
        Form4 form(*m_platform, testIcon(), testPictures());
        QCOMPARE(form.windowTitle(), QStringLiteral("Kestavor V4.0のヘルプ"));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(form.minimumSize(), QSize(353, 385));
        QCOMPARE(form.maximumSize(), QSize(353, 385));
        QVERIFY(!form.windowIcon().isNull());
        QVERIFY(m_platform->calls.contains(QStringLiteral("setSkipTaskbar Form4 on")));
        // Each panel covers the whole window of 353 x 385 pixels, so two visible at once would lie
        // on top of each other.
        for (QWidget* frame : form.frames())
            QCOMPARE(frame->geometry(), QRect(0, 0, 353, 385));
        QCOMPARE(control<QLabel>(form, "Label1")->text(), QStringLiteral("Kestavor V4.0のヘルプ"));
        QCOMPARE(control<QLabel>(form, "Label1")->font().pointSizeF(), 14.25);
        QCOMPARE(control<QPushButton>(form, "Command1")->text(), QStringLiteral("OK"));
        QCOMPARE(control<QPushButton>(form, "Command1")->geometry(), QRect(280, 24, 57, 17));
        QCOMPARE(control<LineControl>(form, "Line1")->geometry(), QRect(0, 56, 353, 1));
        QCOMPARE(control<QLabel>(form, "Image1")->pixmap().toImage().pixelColor(10, 10), QColor(Qt::darkCyan));
        // Needed before the next check, as no panel counts as visible in a hidden window.
        form.show();
        QCOMPARE(visiblePanels(form), QStringList{QStringLiteral("Frame1")});
    }

    void centred_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("pixels");
        // (12000 - 5295) / 2 = 3352.5 twips, 223.5 pixels.
        QTest::newRow("12000 x 9000") << QSize(12000, 9000) << QPoint(224, 108);
        // The window is 5295 x 5775 twips. Across, (28800 - 5295) / 2 = 11752.5 twips is 783.5
        // pixels; down, (16200 - 5775) / 2 = 5212.5 is 347.5. Both halves go up, to 784 and 348.
        QTest::newRow("1920 x 1080 pixels") << QSize(28800, 16200) << QPoint(784, 348);
    }

    void centred()
    {
        QFETCH(QSize, screen);
        QFETCH(QPoint, pixels);
        m_platform->screenTwips = screen;
        Form4 form(*m_platform, testIcon(), testPictures());
        QCOMPARE(form.pos(), pixels);
    }

    void links_data()
    {
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("titleName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("backName");
        QTest::addColumn<int>("titleLeft");

        // Each row follows one link: its name, text and top on the contents page, the panel it
        // opens, that panel's title, and the link that leads back. The tops run from 80 to 272 in
        // steps of 24, one line of the contents to each.
        QTest::newRow("registering") << "Label6"
                                     << "・アプリケーションの登録方法" << 80 << "Frame3"
                                     << "Label10"
                                     << "アプリケーションの登録方法"
                                     << "Label11" << 16;
        QTest::newRow("scrolling") << "Label7"
                                   << "・スクロール" << 104 << "Frame4"
                                   << "Label15"
                                   << "スクロール"
                                   << "Label16" << 16;
        QTest::newRow("icon count") << "Label8"
                                    << "・アイコンの数の変更" << 128 << "Frame5"
                                    << "Label18"
                                    << "アイコンの数の変更"
                                    << "Label19" << 16;
        QTest::newRow("minimising") << "Label9"
                                    << "・最小化" << 152 << "Frame6"
                                    << "Label22"
                                    << "最小化"
                                    << "Label23" << 16;
        QTest::newRow("jumps") << "Label26"
                               << "・1・10・20・30" << 176 << "Frame7"
                               << "Label27"
                               << "1・10・20・30"
                               << "Label28" << 16;
        // The title is not simply the link's text without its dot here: the verb differs, so both
        // texts are spelled out.
        QTest::newRow("not EXE") << "Label63"
                                 << "・EXE以外のファイルを登録された場合" << 200 << "Frame10"
                                 << "Label58"
                                 << "EXE以外のファイルを登録した場合"
                                 << "Label59" << 16;
        QTest::newRow("changes") << "Label3"
                                 << "・Kestavor V4.0の変更点" << 224 << "Frame2"
                                 << "Label4"
                                 << "Kestavor V4.0の変更点"
                                 << "Label5" << 16;
        QTest::newRow("environment") << "Label52"
                                     << "・動作環境" << 248 << "Frame9"
                                     << "Label40"
                                     << "動作環境"
                                     << "Label41" << 16;
        // The one title that starts at 8 pixels and not at 16, which is why the left edge is a
        // column.
        QTest::newRow("from the author") << "Label51"
                                         << "・作者より" << 272 << "Frame8"
                                         << "Label32"
                                         << "作者より"
                                         << "Label33" << 8;
    }

    // Goes there and back for one link. The forward link must sit on the contents page, and its
    // click must leave only the wanted page visible. The title and the back link are looked up
    // inside that page, so a label of the same name elsewhere would not do.
    void links()
    {
        QFETCH(QString, linkName);
        QFETCH(QString, linkText);
        QFETCH(int, top);
        QFETCH(QString, page);
        QFETCH(QString, titleName);
        QFETCH(QString, title);
        QFETCH(QString, backName);
        QFETCH(int, titleLeft);

        Form4 form(*m_platform, testIcon(), testPictures());
        form.show();
        LinkLabel* forward = link(form, linkName);
        QVERIFY(forward);
        QCOMPARE(forward->parentWidget(), control<QWidget>(form, "Frame1"));
        QCOMPARE(forward->text(), linkText);
        QCOMPARE(forward->pos(), QPoint(16, top));
        QCOMPARE(forward->height(), 17);
        QVERIFY(forward->width() >= forward->sizeHint().width());

        QTest::mouseClick(forward, Qt::LeftButton);
        QCOMPARE(visiblePanels(form), QStringList{page});
        auto* panel = form.findChild<QWidget*>(page);
        auto* titleLabel = panel->findChild<QLabel*>(titleName);
        QVERIFY(titleLabel);
        QCOMPARE(titleLabel->text(), title);
        QCOMPARE(titleLabel->pos(), QPoint(titleLeft, 24));
        QCOMPARE(titleLabel->font().pointSizeF(), 12.0);

        LinkLabel* back = panel->findChild<LinkLabel*>(backName);
        QVERIFY(back);
        QCOMPARE(back->text(), QStringLiteral("目次へ"));
        QCOMPARE(back->pos(), QPoint(264, 24));
        // A press that leaves the link before the release is no click.
        QTest::mousePress(back, Qt::LeftButton);
        // The point -5, -5 lies outside the link, so this release must change nothing. The full
        // click after it then leads back to the contents.
        QTest::mouseRelease(back, Qt::LeftButton, {}, QPoint(-5, -5));
        QCOMPARE(visiblePanels(form), QStringList{page});
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(visiblePanels(form), QStringList{QStringLiteral("Frame1")});
    }

    void everyLinkLooksLikeOne()
    {
        Form4 form(*m_platform, testIcon(), testPictures());
        const QList<LinkLabel*> all = form.findChildren<LinkLabel*>();
        // Nine links on the contents page and nine that lead back, one for each help page. A new
        // page adds two.
        QCOMPARE(all.size(), 18);
        for (LinkLabel* l : all) {
            const QByteArray name = l->objectName().toLatin1();
            // These are QVERIFY2 with the name and not QCOMPARE, so that a failure tells which of
            // the links is wrong.
            QVERIFY2(l->palette().color(QPalette::WindowText) == QColor(0, 0, 255), name);
            QVERIFY2(l->font().family() == QStringLiteral("ＭＳ Ｐゴシック"), name);
            QVERIFY2(l->font().pointSizeF() == 9.0, name);
            QVERIFY2(l->font().underline(), name);
            QVERIFY2(l->cursor().shape() == Qt::UpArrowCursor, name);
        }
    }

    void aWalkThroughEveryPage()
    {
        // Never two panels at once, in whatever order the user goes.
        Form4 form(*m_platform, testIcon(), testPictures());
        form.show();
        // The two lists go together by index: Label51 opens the page whose back link is Label33,
        // and so on. The order is deliberately not that of the contents page.
        const QStringList links{"Label51", "Label6",  "Label63", "Label7", "Label3",
                                "Label8",  "Label52", "Label9",  "Label26"};
        const QStringList backs{"Label33", "Label11", "Label59", "Label16", "Label5",
                                "Label19", "Label41", "Label23", "Label28"};
        for (int i = 0; i < links.size(); ++i) {
            QTest::mouseClick(link(form, links[i]), Qt::LeftButton);
            QCOMPARE(visiblePanels(form).size(), 1);
            QVERIFY(!control<QWidget>(form, "Frame1")->isVisible());
            // Links of the contents page cannot be reached from a help page.
            QVERIFY(!link(form, links[(i + 1) % links.size()])->isVisible());
            QTest::mouseClick(link(form, backs[i]), Qt::LeftButton);
            QCOMPARE(visiblePanels(form), QStringList{QStringLiteral("Frame1")});
        }
    }

    void okClosesAndDestroys()
    {
        QPointer<Form4> form = new Form4(*m_platform, testIcon(), testPictures());
        form->show();
        // OK both closes the window and destroys it, so the form is made with new and watched
        // through a QPointer.
        QTest::mouseClick(control<QPushButton>(*form, "Command1"), Qt::LeftButton);
        flushDeletes();
        QVERIFY(form.isNull());
    }

    void quotedTexts_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("text");
        // The rows are fragments, not whole labels: each must turn up somewhere in the joined
        // texts of its page.
        QTest::newRow("right press") << "Frame3"
                                     << "右クリック";
        QTest::newRow("edit") << "Frame3"
                              << "「編集(E)」";
        QTest::newRow("delete") << "Frame3"
                                << "「削除(D)」";
        QTest::newRow("own icon") << "Frame3"
                                  << "「元のアイコンに戻す」";
        QTest::newRow("empty name") << "Frame3"
                                    << "「<>」";
        QTest::newRow("ten at a time") << "Frame4"
                                       << "１０個ずつ";
        QTest::newRow("count item") << "Frame5"
                                    << "「ｱｲｺﾝの数の変更(N)」";
        QTest::newRow("restore") << "Frame6"
                                 << "「元に戻す(R)」";
        QTest::newRow("count page") << "Frame6"
                                    << "「ｱｲｺﾝの数の変更」";
        QTest::newRow("34") << "Frame7"
                            << "３４個";
        QTest::newRow("ten") << "Frame7"
                             << "「１０」";
        QTest::newRow("35 or more") << "Frame7"
                                    << "３５個以上";
        QTest::newRow("nothing drawn") << "Frame10"
                                       << "なにも貼られません";
        QTest::newRow("lower limit") << "Frame2"
                                     << "下限５";
        QTest::newRow("upper limit") << "Frame2"
                                     << "上限が３２７６７個";
        QTest::newRow("tray") << "Frame2"
                              << "タスクトレイ";
        QTest::newRow("runs on") << "Frame9"
                                 << "日本語Windows 95以降";
        QTest::newRow("made on") << "Frame9"
                                 << "PC-9821 Cx2(日本語Windows95)";
        QTest::newRow("tried on") << "Frame9"
                                  << "PC-9821Cx2(日本語Windows95)";
        QTest::newRow("tried on too") << "Frame9"
                                      << "PC-9821Cx3(日本語Windows95)";
        QTest::newRow("no liability") << "Frame9"
                                      << "動作中なにが起きても一切責任は負いません";
        QTest::newRow("project") << "Frame8"
                                 << "Kestavor40 プロジェクト";
        QTest::newRow("date") << "Frame8"
                              << "1997/4/30";
    }

    void quotedTexts()
    {
        QFETCH(QString, page);
        QFETCH(QString, text);
        Form4 form(*m_platform, testIcon(), testPictures());
        // The line breaks are taken out, both those panelText() puts between labels and those
        // inside a text, so a fragment is found even where the page breaks it.
        QVERIFY2(panelText(form.findChild<QWidget*>(page)).remove(QLatin1Char('\n')).contains(text), qPrintable(text));
    }

    void environmentHeadings()
    {
        Form4 form(*m_platform, testIcon(), testPictures());
        QStringList headings;
        for (QLabel* label : control<QWidget>(form, "Frame9")->findChildren<QLabel*>()) {
            // The colour picks out the headings; labels in other colours are passed over. The page
            // title has the same words as the first heading but is set in 12 points, so if it were
            // magenta it would fail the size check below.
            if (label->palette().color(QPalette::WindowText) != QColor(255, 0, 255))
                continue;
            QVERIFY(label->font().underline());
            QCOMPARE(label->font().pointSizeF(), 9.0);
            QCOMPARE(label->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
            headings << label->text();
        }
        // findChildren() gives the labels in the order they were added to the panel, and the list
        // is compared in that order.
        QCOMPARE(headings, (QStringList{"動作環境", "開発環境", "動作に必要なファイル", "動作確認"}));
    }

    void pagesShowTheirPictures_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("border");
        QTest::newRow("bar") << "Frame3"
                             << "Image2" << QColor(Qt::red) << false;
        QTest::newRow("slot menu") << "Frame3"
                                   << "Image3" << QColor(Qt::yellow) << false;
        QTest::newRow("scroll bar") << "Frame4"
                                    << "Image4" << QColor(Qt::green) << false;
        QTest::newRow("logo") << "Frame5"
                              << "Image5" << QColor(Qt::cyan) << true;
        QTest::newRow("main menu") << "Frame5"
                                   << "Image6" << QColor(Qt::darkRed) << false;
        QTest::newRow("down arrow") << "Frame6"
                                    << "Image7" << QColor(Qt::magenta) << true;
        QTest::newRow("jump buttons") << "Frame7"
                                      << "Image8" << QColor(Qt::blue) << false;
        // Dark green is the stock file picture and dark blue, in the next row, the stock
        // executable one, so the two would not pass if swapped.
        QTest::newRow("not executable") << "Frame10"
                                        << "Image9" << QColor(Qt::darkGreen) << false;
        QTest::newRow("not EXE") << "Frame10"
                                 << "Image10" << QColor(Qt::darkBlue) << false;
    }

    void pagesShowTheirPictures()
    {
        QFETCH(QString, page);
        QFETCH(QString, image);
        QFETCH(QColor, color);
        QFETCH(bool, border);
        Form4 form(*m_platform, testIcon(), testPictures());
        auto* label = form.findChild<QWidget*>(page)->findChild<QLabel*>(image);
        QVERIFY(label);
        // grab() paints the label even though the form is never shown, so the check sees what a
        // user would and not just the pixmap that was set.
        const QImage shown = label->grab().toImage();
        QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), color);
        // A border takes one pixel on each side: the 11 x 32 logo makes a label of 13 x 34, while
        // a picture without a border keeps its own size.
        QCOMPARE(label->size(), label->pixmap().size() + QSize(border ? 2 : 0, border ? 2 : 0));
        // With a border the corner pixel belongs to the frame line and must not have the picture's
        // colour.
        if (border)
            QVERIFY(shown.pixelColor(0, 0) != color);
    }

    void pagesFitAndNothingOverlaps()
    {
        // With the fonts of this machine and pictures of the bar's sizes.
        Form4 form(*m_platform, testIcon(), testPictures());
        for (QWidget* frame : form.frames()) {
            QList<QWidget*> boxes;
            // Only direct children are taken, since their geometry is in the panel's own
            // coordinates. Lines are left out, so they may touch or cross a text.
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!qobject_cast<LineControl*>(child))
                    boxes << child;
            for (QWidget* box : boxes) {
                // Names the panel, the widget and the first 12 characters of its text, for the
                // message when a check fails.
                const QByteArray where = (frame->objectName() + QLatin1Char(' ') + box->objectName() + QLatin1Char(' ')
                                          + (qobject_cast<QLabel*>(box) ? qobject_cast<QLabel*>(box)->text().left(12)
                                                                        : QString()))
                                             .toUtf8();
                QVERIFY2(frame->rect().contains(box->geometry()), where.constData());
                // A wrapped text needs enough height for the width it has, and a single line needs
                // enough width. Labels with a picture get neither check.
                if (auto* label = qobject_cast<QLabel*>(box); label && label->wordWrap())
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()), where.constData());
                else if (label && label->pixmap().isNull())
                    QVERIFY2(label->width() >= label->sizeHint().width(), where.constData());
                for (QWidget* other : boxes)
                    if (other != box)
                        QVERIFY2(!box->geometry().intersects(other->geometry()), where.constData());
            }
        }
    }

    void theMenuOpensOneWindow()
    {
        testsupport::BarFixture fixture;
        Form1& form1 = fixture.make();
        form1.menu_help1_Click();
        QPointer<Form4> first = testsupport::openWindow<Form4>();
        Form4* form = first.data();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(!form->isModal());
        QCOMPARE(visiblePanels(*form), QStringList{QStringLiteral("Frame1")});

        // Moved and on a help page, then asked for again from either menu.
        form->move(30, 40);
        // Label7 leads to Frame4. Being off the contents page and away from the centre is what
        // lets the checks below show that the open window was reused, not made again or reset.
        QTest::mouseClick(control<LinkLabel>(*form, "Label7"), Qt::LeftButton);
        form1.menu_help_Click();
        form1.menu_help1_Click();
        QCOMPARE(testsupport::openWindow<Form4>(), first.data());
        QCOMPARE(testsupport::openWindows<Form4>().size(), 1);
        QCOMPARE(form->pos(), QPoint(30, 40));
        QCOMPARE(visiblePanels(*form), QStringList{QStringLiteral("Frame4")});

        // Closed from the help page by the close box: the next one starts on the contents, centred.
        form->close();
        flushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(!testsupport::openWindow<Form4>());
        form1.menu_help_Click();
        auto* again = testsupport::openWindow<Form4>();
        QVERIFY(again);
        QCOMPARE(visiblePanels(*again), QStringList{QStringLiteral("Frame1")});
        // The same place as in the first row of centred_data(), so the move to 30, 40 was not
        // remembered.
        QCOMPARE(again->pos(), QPoint(224, 108));
    }

    void thePicturesComeFromTheBar()
    {
        testsupport::BarFixture fixture;
        Form1& form1 = fixture.make();
        QAction* fileName = control<QAction>(form1, "menu_fname");
        // Stands for the path a press on a slot would leave in the menu. It is longer than the
        // "<>" that the help picture must show, which the width check at the end makes use of.
        fileName->setText(QStringLiteral("</some/where/tool.exe>"));
        form1.menu_help1_Click();
        auto* form = testsupport::openWindow<Form4>();
        QVERIFY(form);
        // Looks for the label inside the named page and gives a null image when it is not there.
        auto picture = [&](const char* page, const char* name) {
            auto* label = control<QWidget>(*form, page)->findChild<QLabel*>(QLatin1String(name));
            return label ? label->pixmap().toImage() : QImage();
        };
        const auto same = [](const QImage& a, const QImage& b) {
            // QImage calls two images different when their formats differ, even with equal pixels,
            // so both are brought to one format first.
            return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
        };
        PictureBox* logoStrip = control<PictureBox>(form1, "Picture11");
        const QImage bar = picture("Frame3", "Image2");
        QVERIFY(same(bar, form1.grab().toImage()));
        // Not an empty grab: the logo strip shows where it stands on the bar.
        const QPoint logo = logoStrip->mapTo(&form1, logoStrip->rect().center());
        const QImage strip = logoStrip->grab().toImage();
        QCOMPARE(bar.pixelColor(logo), strip.pixelColor(strip.rect().center()));
        // A blank grab would have one colour throughout, so the logo's pixel must also differ from
        // one near the right edge of the bar.
        QVERIFY(bar.pixelColor(logo) != bar.pixelColor(bar.width() - 2, bar.height() / 2));
        QVERIFY(same(picture("Frame4", "Image4"), control<QScrollBar>(form1, "HScroll1")->grab().toImage()));
        QVERIFY(same(picture("Frame5", "Image5"), logoStrip->picture()));
        QVERIFY(same(picture("Frame6", "Image7"), control<PictureBox>(form1, "Picture17")->picture()));
        QVERIFY(same(picture("Frame10", "Image9"), testsupport::slotStrip(form1).stockFilePicture()));
        QVERIFY(same(picture("Frame10", "Image10"), testsupport::slotStrip(form1).stockExecutablePicture()));
        const QImage jumps = picture("Frame7", "Image8");
        QCOMPARE(jumps.width(),
                 control<PictureBox>(form1, "Picture16")->geometry().right()
                     - control<PictureBox>(form1, "Picture12")->x() + 1);
        // The menus as they open; the slot menu with the empty slot's "<>", and
        // the last press's path put back afterwards.
        QCOMPARE(picture("Frame5", "Image6").size(), control<QMenu>(form1, "menu_file")->sizeHint());
        // By now the menu holds the long path again, so its size hint is wide. A narrower picture
        // means it was taken with the short text in place.
        QCOMPARE(picture("Frame3", "Image3").width() < control<QMenu>(form1, "menu_EDIT")->sizeHint().width(), true);
        QCOMPARE(fileName->text(), QStringLiteral("</some/where/tool.exe>"));
    }
};

QTEST_MAIN(tst_dialogs_form4)
#include "tst_dialogs_form4.moc"
