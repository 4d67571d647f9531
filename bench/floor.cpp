// The floor for any Qt 6 Widgets program here: one empty window of the bar's
// size, nothing else. The start-up and memory benchmarks compare the bar with it.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Tool);
    window.setWindowTitle(QStringLiteral("KESTAVOR V4.0"));
    window.setFixedSize(206, 55);
    window.show();
    return app.exec();
}
