// The floor for start-up measurements: a Qt widgets program that maps one titled window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    label.setWindowTitle(QStringLiteral("Hello World"));
    label.resize(470, 406);
    label.show();
    return QApplication::exec();
}
