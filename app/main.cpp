#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QString::fromUtf8("Envío de información "));
    w.show();
    return app.exec();
}
