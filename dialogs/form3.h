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
    // icon is the program's icon, shown in the caption and as Image1. The owner
    // is the bar: the dialog belongs to it and stays above it.
    Form3(Platform& platform, const QIcon& icon, QWidget* owner = nullptr);

    void Command1_Click();

    // The window's outer Left and Top, in twips.
    float Left() const;
    float Top() const;

private:
    void createControls(const QIcon& icon, double tpp);

    QLabel* Image1;        // the program's icon
    QLabel* Label1;        // the product line
    QLabel* Label2;        // the credit line
    QLabel* Label5;        // contact, first line
    QLabel* Label3;        // contact, second line
    QLabel* Label6;        // contact, third line
    QPushButton* Command1; // OK
    QLabel* Label4;        // the release date

    double m_twipsPerPixel;
};
