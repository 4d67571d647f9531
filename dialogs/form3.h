#pragma once

#include <QDialog>
#include <QIcon>

class Platform;
class QLabel;
class QPushButton;

// The version dialog: the product line, the credit and contact lines and the
// release date. Centred on the screen when made; it destroys itself when closed.
class Form3 final : public QDialog {
    Q_OBJECT
public:
    // icon is the program's icon, shown in the caption and as Image1.
    Form3(Platform& platform, const QIcon& icon);

    void Command1_Click();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;

    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label5;
    QLabel* Label3;
    QLabel* Label6;
    QPushButton* Command1;
    QLabel* Label4;

private:
    double m_twipsPerPixel;
};
