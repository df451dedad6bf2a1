// The floor of a launch: a Qt Widgets window with nothing in it, on the same Qt.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
