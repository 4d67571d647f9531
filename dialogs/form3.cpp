/*
 * Builds a dialog whose labels, icon and button sit at hard-coded places given in twips. The
 * constructor sets up the window, creates the children, connects the button and centres the
 * result. One twips-per-pixel figure, read from the platform once and kept, converts both axes and
 * serves again when Left and Top are asked for.
 */
#include "dialogs/form3.h"

#include "dialogs/designfont.h"
#include "dialogs/keepopen.h"
#include "dialogs/ownwindow.h"
#include "platform/platform.h"
#include "widgets/named.h"
#include "widgets/placing.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Twips, not pixels: at 15 twips to the pixel the window is 238 by 144.
inline constexpr double kWidth = 3570;
inline constexpr double kHeight = 2160;

// The width is fitted to the font the label has at this moment, so a caller that sets another font
// afterwards has to fit it again. The parent owns the label.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, double left, double top, double width,
                 double height, double tpp)
{
    auto* label = named(new QLabel(text, parent), name);
    placing::place(*label, left, top, width, height, tpp);
    placing::fitWidth(*label);
    return label;
}

} // namespace

Form3::Form3(Platform& platform, const QIcon& icon, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_twipsPerPixel(platform.twipsPerPixelX())
{
    setUpOwnWindow(*this, platform, "Form3", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), kWidth, kHeight);
    setWindowIcon(icon);
    createControls(icon, m_twipsPerPixel);
    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    centreOwnWindow(*this, platform, kWidth, kHeight);

    keepOpenOnEscape(*this);
    platform.setSkipTaskbar(*this, true);
}

void Form3::createControls(const QIcon& icon, double tpp)
{
    Image1 = named(new QLabel(this), "Image1");
    placing::place(*Image1, 150, 150, 480, 480, tpp);
    // The picture is asked for at the label's own size, so the label has to be placed first: 480
    // twips are 32 pixels at 15 twips to the pixel.
    Image1->setPixmap(icon.pixmap(Image1->size()));

    Label1 = addLabel(this, "Label1", QStringLiteral("Kestavor V4.0 for Windows95"), 840, 240, 2655, 255, tpp);
    Label1->setFont(designFont(9.75));
    // Fitted a second time, because addLabel measured the text before this larger font was set.
    placing::fitWidth(*Label1);
    Label2 = addLabel(this, "Label2", QStringLiteral("制作　Kestavor40 プロジェクト"), 720, 600, 2775, 255, tpp);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Label5, Label3 and Label6 are one sentence read downwards, at 960, 1200 and 1440; their
    // numbers do not follow that order.
    Label5 = addLabel(this, "Label5", QStringLiteral("ご意見・ご感想・不具合は"), 1200, 960, 2175, 255, tpp);
    Label3 = addLabel(this, "Label3", QStringLiteral("Kestavor40 プロジェクトの"), 1200, 1200, 2175, 255, tpp);
    Label6 = addLabel(this, "Label6", QStringLiteral("課題の一覧までお寄せください。"), 600, 1440, 2775, 255, tpp);

    Command1 = named(new QPushButton(QStringLiteral("OK"), this), "Command1");
    placing::place(*Command1, 120, 1800, 735, 255, tpp);

    Label4 = addLabel(this, "Label4", QStringLiteral("97/4/30"), 2760, 1800, 735, 255, tpp);
}

void Form3::Command1_Click() { close(); }

float Form3::Left() const { return placing::left(*this, m_twipsPerPixel); }
float Form3::Top() const { return placing::top(*this, m_twipsPerPixel); }
